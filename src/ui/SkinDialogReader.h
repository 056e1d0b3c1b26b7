#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>
#include <vector>

class CSkinDialog;

// Builds a skinned window from its layout file: the background, the see-through colour, and the
// controls in file order (button: CKbcButton, static: CHtmlPanel, list: a CListCtrlSlides that
// is always control 1150). Keeps the controls and the panels' HTML templates so the window's code can
// find them by control number. The reader owns the controls it made and deletes those still alive
// when it is destroyed.
//
// Typical use, in a window's initialisation:
//     m_skin.Skin(*this, skinFolder, layoutFolder + "/window.main.xml");
//     connect(this, &CSkinDialog::command, this, &CMyWindow::OnCommand);
//     if (auto* panel = qobject_cast<CHtmlPanel*>(m_skin.GetControl(1200))) ...
class CSkinDialogReader
{
public:
    CSkinDialogReader() = default;
    ~CSkinDialogReader();
    CSkinDialogReader(const CSkinDialogReader&) = delete;
    CSkinDialogReader& operator=(const CSkinDialogReader&) = delete;

    // Reads the layout file (falling back to the default layout) and builds the window. A file
    // that cannot be opened or parsed is logged and leaves the window as it was: its own size, no
    // background, no controls. Always true.
    bool Skin(CSkinDialog& window, const QString& skinFolder, const QString& layoutFile);

    // The first control with that number, or null.
    QWidget* GetControl(int id) const;
    // The HTML template of the static with that number; empty when there is none.
    QString GetTemplate(int id) const;
    // The background bitmap (also held by the window).
    QImage GetBitmap() const { return m_background; }
    int GetControlCount() const { return static_cast<int>(m_controls.size()); }

    // "R G B" in decimal, each cut to its low 8 bits, a missing number 0; empty or unreadable text
    // gives black.
    static QColor MakeColor(const QString& text);
    // The layout file itself when it is an existing file, else the file of the same name in the
    // "default" folder beside its folder.
    static QString ResolveLayoutFile(const QString& layoutFile);
    // <skin folder>/<tag>/<name>.bmp, else the same in the "default" skin beside it. Empty when the
    // name is empty or is not a plain file name (a layout file cannot reach outside the skins).
    static QString ResolveBitmapPath(const QString& skinFolder, const QString& tag, const QString& name);

    static constexpr int ListControlId = 1150;
    // The see-through colour of every skin button.
    static QColor ButtonTransparentColor() { return QColor(255, 0, 255); }

private:
    void AddControl(int id, QWidget* control);

    std::vector<std::pair<int, QPointer<QWidget>>> m_controls;
    QImage m_background;
    // Pairs: the control number in decimal, then the panel's HTML text.
    QStringList m_templates;
};
