#pragma once

#include <QImage>
#include <QSize>

// The wizard pages' header banner, drawn for the size it is shown at (device pixels).
QImage DrawWizardBanner(const QSize& size);
