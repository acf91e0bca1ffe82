// Draws the control panel's icons into a folder at build time: the tray icon's six states and the
// backup grid's tick and cross, as ".ico" files.
// Usage: MakePanelIcons <folder>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

constexpr int s_size = 32;

QImage canvas()
{
    QImage image(s_size, s_size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The tray's base: a filled disc in the state's colour.
QImage disc(const QColor& colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(160), 2));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(3, 3, s_size - 6, s_size - 6));
    return image;
}

// A disc with a white quarter arc starting at the given angle: two of them alternate as an
// animation.
QImage discWithArc(const QColor& colour, int startDegrees)
{
    QImage image = disc(colour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(9, 9, s_size - 18, s_size - 18), startDegrees * 16, 120 * 16);
    return image;
}

QImage stopped()
{
    QImage image = disc(QColor(200, 40, 40));
    QPainter painter(&image);
    painter.fillRect(QRectF(11, 11, 10, 10), Qt::white);
    return image;
}

QImage running()
{
    QImage image = disc(QColor(40, 160, 60));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({ QPointF(12, 9), QPointF(23, 16), QPointF(12, 23) }));
    return image;
}

QImage mark(const QColor& colour, const QPainterPath& path)
{
    QImage image = canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    return image;
}

QImage tick()
{
    QPainterPath path(QPointF(6, 17));
    path.lineTo(13, 25);
    path.lineTo(26, 7);
    return mark(QColor(30, 150, 50), path);
}

QImage cross()
{
    QPainterPath path(QPointF(7, 7));
    path.lineTo(25, 25);
    path.moveTo(25, 7);
    path.lineTo(7, 25);
    return mark(QColor(200, 40, 40), path);
}

// Qt's own ico plugin (part of Qt's base modules) writes the files.
bool writeIcon(const QImage& image, const QString& fileName)
{
    QImageWriter writer(fileName, "ico");
    return writer.write(image);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: MakePanelIcons <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::pair<const char*, std::function<QImage()>> icons[] = {
        { "Stopped.ico", stopped },
        { "Running.ico", running },
        { "ProcessingA.ico", [] { return discWithArc(QColor(40, 160, 60), 90); } },
        { "ProcessingB.ico", [] { return discWithArc(QColor(40, 160, 60), 270); } },
        { "BackingupA.ico", [] { return discWithArc(QColor(40, 90, 200), 90); } },
        { "BackingupB.ico", [] { return discWithArc(QColor(40, 90, 200), 270); } },
        { "tick.ico", tick },
        { "cross.ico", cross },
    };
    for (const auto& [name, draw] : icons) {
        if (!writeIcon(draw(), folder.filePath(QString::fromLatin1(name)))) {
            std::fprintf(stderr, "MakePanelIcons: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
