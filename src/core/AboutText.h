#pragma once

#include <QString>

// The about box's HTML: the name in bold, the build line, the product notice and the web address
// as a link showing itself. An empty name takes the program's title (string 235); an empty version
// leaves the build line as "Build: " alone.
QString GetAboutText(const QString& name, const QString& version);

// The same for the name and version compiled into the program.
QString GetAboutText();
