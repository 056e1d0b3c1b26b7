#pragma once

#include "engine/SlideInfo.h"

#include <QString>

// The slide panel's text: the skin's template with its placeholders "{SLIDEINFO_00}" to
// "{SLIDEINFO_07}" replaced by labels and values. `status` "LOADING" (exactly) gives the loading
// form ("Status:", "Loading...", no next change); anything else the normal form. Change times are
// local "MM/DD/YYYY hh:mm:ss", empty when there is none. The title is shown upper case and escaped
// for the panel's HTML.
QString SlideInfoText(const QString& panelTemplate, const SlideInfo& info, const QString& status);
