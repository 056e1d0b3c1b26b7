#pragma once

#include "core/MessageBox.h"

// Shows a message box request as a real modal QMessageBox. Declines (no answer) where no person
// can see a box: without a QApplication, off its thread, or on a platform without a screen
// (offscreen, minimal).
std::optional<int> PresentMessageBox(const MessageBox::Request& request);

// Shows a notice (MessageBox::notify) as a QMessageBox that is not modal and deletes itself when
// closed; false where no person can see a box.
bool PresentNotice(const MessageBox::Request& request);

// Makes PresentMessageBox and PresentNotice the presenters of every message box of the process.
void InstallMessageBoxPresenter();
