#pragma once

#include "MessageBox.h"

// Shows a message box request as a real modal QMessageBox. Declines (no answer) where no person
// can see a box: without a QApplication, off its thread, or on a platform without a screen
// (offscreen, minimal).
std::optional<int> PresentMessageBox(const MessageBox::Request& request);

// Makes PresentMessageBox the presenter of every message box of the process.
void InstallMessageBoxPresenter();
