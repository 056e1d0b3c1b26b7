#pragma once

#include <QColor>
#include <QLabel>

// The skin's HTML panel: a rich-text label on a solid background with a one-pixel frame and inner
// margins. It renders Qt's HTML subset (<b>, <br>, <u>, <a href>, tables, fonts); a click on a
// link opens the address with the desktop's handler (CDesktopOpener).
//
// Set the text through CHtmlPanel (not through a QLabel pointer): links then take the panel's
// link colour. Qt colours links from the application palette when it parses the HTML, and its
// pure blue is unreadable on a dark skin.
class CHtmlPanel : public QLabel
{
    Q_OBJECT
public:
    explicit CHtmlPanel(QWidget* parent = nullptr);

    void setText(const QString& html);
    QString text() const { return m_html; }

    void SetBackgroundColor(const QColor& color);
    void SetTextColor(const QColor& color);
    void SetFrameColor(const QColor& color);
    // Space between the frame and the text.
    void SetMargins(int horizontal, int vertical);

    QColor GetBackgroundColor() const { return m_background; }
    QColor GetTextColor() const;
    QColor GetFrameColor() const { return m_frame; }

    static constexpr int FrameWidth = 1;
    // A blue that reads on dark panels as well as on white ones.
    static constexpr QColor LinkColor {47, 129, 247};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background {255, 255, 255};
    QColor m_frame {255, 255, 255};
    QString m_html;
};
