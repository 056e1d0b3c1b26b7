// Shows the three skinned windows (main, about, slides) of a skin over a wallpaper-like backdrop
// and saves a screenshot of each, with sample content in their panels and list. Run it under X:
//
//     tools/with-x11.sh --no-panel --size 1024x720 build/release/bin/skinshot <folder> [Skin] [Layout]
//
// Skin and Layout default to "default"; the files come from the program's data folder, as for the
// program itself.
#include "core/Paths.h"
#include "ui/HtmlPanel.h"
#include "ui/KbcButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinDialogReader.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Something like a photo on the desktop, so see-through pixels show.
class Backdrop : public QWidget
{
public:
    // Frameless, so the geometry set in main is fully covered by the painting, and kept at the
    // bottom so that the skinned windows lie above it.
    Backdrop() { setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The gradient runs straight down in widget coordinates; its stops are fractions of the
        // height, so at 720 pixels the 0.6 stop lies at 432.
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(72, 118, 168));
        sky.setColorAt(0.6, QColor(232, 170, 120));
        sky.setColorAt(1, QColor(60, 52, 70));
        p.fillRect(rect(), sky);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 44, 60));
        QPolygonF hills;
        // The outline begins and ends in the bottom corners, so the fill reaches the lower edge.
        // Points are fractions of the size and scale with the screen.
        hills << QPointF(0, height()) << QPointF(0, height() * 0.7) << QPointF(width() * 0.3, height() * 0.55)
              << QPointF(width() * 0.55, height() * 0.72) << QPointF(width() * 0.8, height() * 0.6)
              << QPointF(width(), height() * 0.68) << QPointF(width(), height());
        p.drawPolygon(hills);
    }
};

// Keeps the event loop running for at least the given time. A plain sleep would hold up the show,
// paint and hover events that the next screenshot depends on.
void wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Grabs the screen instead of rendering the widget, so the backdrop comes through see-through
// pixels. The window must already be shown, painted and uncovered, hence the raise and wait before
// each call.
bool shoot(QWidget& window, const QString& path)
{
    // A margin of 24 pixels on each side takes in some backdrop: a 400x300 frame gives a 448x348
    // image. The size printed below is the window's own, without margin or frame.
    const QRect r = window.frameGeometry().adjusted(-24, -24, 24, 24);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    if (!shot.save(path, "PNG")) {
        std::fprintf(stderr, "skinshot: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s (%dx%d window)\n", qPrintable(path), window.width(), window.height());
    return true;
}

// Fills the template of control 1200 with sample text. Call it after Skin, which loads the layout
// into the reader.
QString slideInfo(const CSkinDialogReader& reader)
{
    QString text = reader.GetTemplate(1200);
    const char* values[]
        = {"Title:", "BEACH.DAY", "Slide#:", "1/12", "Changed:", "12/14/2026 06:40:00", "Next:", "12/14/2026 06:41:00"};
    // The number is padded to two digits, so i = 3 replaces {SLIDEINFO_03} with "1/12". Even
    // numbers are captions, odd ones their values; the bound must match the array.
    for (int i = 0; i < 8; ++i)
        text.replace(QStringLiteral("{SLIDEINFO_%1}").arg(i, 2, 10, QLatin1Char('0')), QString::fromLatin1(values[i]));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Checked after QApplication is built, because that removes the Qt options it recognises from
    // argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: skinshot <output folder> [Skin] [Layout]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString skinName = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("default");
    const QString layoutName = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("default");
    const QString skinFolder = GetDataFolder() + "/skin/" + skinName;
    const QString layoutFolder = GetDataFolder() + "/layout/" + layoutName;
    QDir().mkpath(out);

    Backdrop backdrop;
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    wait(300);

    bool ok = true;
    // The layout is not part of the file name, so another layout with the same skin and folder
    // overwrites the earlier images.
    const QString prefix = out + "/" + skinName + "-";

    {
        // Each window has its own block and is destroyed at its end, so it cannot appear in the
        // next screenshot.
        CSkinDialog window;
        CSkinDialogReader reader;
        reader.Skin(window, skinFolder, layoutFolder + "/window.main.xml");
        // The cast gives null for a control of another type; the panel then goes unfilled but the
        // window is still shot.
        if (auto* panel = qobject_cast<CHtmlPanel*>(reader.GetControl(1200)))
            panel->setText(slideInfo(reader));
        window.move(80, 80);
        window.show();
        window.raise();
        wait(600);
        // The &= still runs shoot after an earlier failure, so one unwritable file does not stop
        // the rest, and ok stays false.
        ok &= shoot(window, prefix + "main.png");
        // The same with the pointer resting on Next.
        if (QWidget* next = reader.GetControl(32740)) {
            QCursor::setPos(next->mapToGlobal(next->rect().center()));
            wait(1200);
            ok &= shoot(window, prefix + "main-hover.png");
            // Moves the pointer off the button, towards the screen corner, so it does not rest
            // over the windows that follow at 80, 80.
            QCursor::setPos(5, 5);
        }
    }
    {
        CSkinDialog window;
        CSkinDialogReader reader;
        reader.Skin(window, skinFolder, layoutFolder + "/window.about.xml");
        if (auto* panel = qobject_cast<CHtmlPanel*>(reader.GetControl(1185))) {
            panel->setText(
                QStringLiteral("<b>Backdrift</b><br><br>Build: 0.1.0.0<br><br>A wallpaper slideshow for your "
                               "desktop.<br><br><a href=\"https://backdrift.example.org\"><u>"
                               "https://backdrift.example.org</u></a>"));
        }
        window.move(80, 80);
        window.show();
        window.raise();
        wait(600);
        ok &= shoot(window, prefix + "about.png");
    }
    {
        CSkinDialog window;
        CSkinDialogReader reader;
        reader.Skin(window, skinFolder, layoutFolder + "/window.slides.xml");
        if (auto* list = qobject_cast<QTreeWidget*>(reader.GetControl(1150))) {
            list->setColumnCount(3);
            const char* rows[][2]
                = {{"beach.day.jpg", "Auto Fit"}, {"harbour at dusk.jpg", ""}, {"snow_ridge.png", "Full Bleed"},
                    {"lighthouse.jpeg", "Center"}, {"meadow.jpg", ""}, {"old town.jpg", "Tile"}};
            int n = 0;
            for (const auto& row : rows) {
                ++n;
                // Passing the list as parent appends the row and hands its ownership to the list.
                // An empty second text is shown as "Default".
                auto* item = new QTreeWidgetItem(list,
                    {QString::number(n), QString::fromUtf8(row[0]), QString::fromUtf8(row[1][0] ? row[1] : "Default")});
                // Selection works only once the item is in the list. Rows 2 and 3 both stay
                // selected only if the list's selection mode allows several.
                item->setSelected(n == 2 || n == 3);
            }
            list->setColumnWidth(0, 44);
            list->setColumnWidth(1, 240);
        }
        window.move(80, 80);
        window.show();
        window.raise();
        wait(600);
        ok &= shoot(window, prefix + "slides.png");
    }
    // Exit codes: 0 when every shot was saved, 1 when at least one failed, 2 for missing
    // arguments.
    return ok ? 0 : 1;
}
