#pragma once

#include <QColor>
#include <QLabel>

// The skin's HTML panel: a rich-text label on a solid background with a one-pixel frame and inner
// margins. It renders Qt's HTML subset (<b>, <br>, <u>, <a href>, tables, fonts); a click on a
// link opens the address with the desktop's handler.
class CHtmlPanel : public QLabel
{
    Q_OBJECT
public:
    explicit CHtmlPanel(QWidget* parent = nullptr);

    void SetBackgroundColor(const QColor& color);
    void SetTextColor(const QColor& color);
    void SetFrameColor(const QColor& color);
    // Space between the frame and the text.
    void SetMargins(int horizontal, int vertical);

    QColor GetBackgroundColor() const { return m_background; }
    QColor GetTextColor() const;
    QColor GetFrameColor() const { return m_frame; }

    static constexpr int FrameWidth = 1;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background {255, 255, 255};
    QColor m_frame {255, 255, 255};
};
