#pragma once

#include <QString>

// The skin and layout folders the program's windows are drawn from, as the main window found them
// at start (it says when one is missing).
class ISkinFolders
{
public:
    virtual ~ISkinFolders() = default;
    virtual QString GetSkinFolder() const = 0;
    virtual QString GetLayoutFolder() const = 0;
};
