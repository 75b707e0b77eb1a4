/*
 * Draws an application's icon and decides which form it takes: a picture found on the system, a
 * painted browser mark, or a gradient tile with a symbol. Painting starts from the stored source
 * and id, asks nativeIcon for a picture and falls back when there is none. nativeIcon turns the
 * snapshot into an id, tries the process-wide cache, then searches desktop entries, the icon theme
 * and running windows in that order. form() repeats the decisions of paintEvent without painting,
 * so the two must change together.
 */
#include "ui/monitor/ActivityAppIconView.h"

#include "base/OwnFile.h"
#include "platform/DesktopApplications.h"
#include "platform/DesktopEntryFolders.h"
#include "ui/kit/Icons.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextStream>
#include <cmath>

namespace {

using Source = OperationVisualSnapshot::Source;

constexpr qsizetype kIconBound = 8 * 1024 * 1024;

// Built on first use; nothing here removes an entry, so a found icon stays for the life of the
// process. There is no lock, so callers must keep to one thread.
QHash<QString, QIcon>& iconCache()
{
    static QHash<QString, QIcon> cache;
    return cache;
}

// The Icon key of a desktop entry's main group.
QString entryIcon(const QString& path)
{
    const ownfile::Read entry = ownfile::read(path, desktopentryfolders::kEntryBound);
    if (entry.outcome != ownfile::Read::Outcome::loaded)
        return {};
    QTextStream in(entry.bytes);
    // Set again at each group header, so an Icon key under a later group such as [Desktop Action
    // new-window] is passed over.
    bool main = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'['))
            main = line == u"[Desktop Entry]";
        else if (main && line.startsWith(QStringLiteral("Icon=")))
            return line.mid(5).trimmed();
    }
    return {};
}

// An entry's icon named by its path: read here only as a regular file within
// the bound, since the toolkit would open whatever is there, FIFO or device.
QIcon pictureFile(const QString& path)
{
    const ownfile::Read picture = ownfile::read(path, kIconBound);
    QPixmap pixmap;
    // A failed read and bytes that do not decode both give a null icon, which themed() turns into
    // no result.
    if (picture.outcome != ownfile::Read::Outcome::loaded || !pixmap.loadFromData(picture.bytes))
        return {};
    return QIcon(pixmap);
}

std::optional<QIcon> themed(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    // The leading slash tells a path from a theme name: "/opt/x/a.png" is loaded as a picture,
    // "firefox" goes to the theme.
    QIcon icon = name.startsWith(u'/') ? pictureFile(name) : QIcon::fromTheme(name);
    // An icon can be non-null and still have nothing to draw, so a 32-pixel pixmap is tried before
    // it is accepted.
    if (icon.isNull() || icon.pixmap(32).isNull())
        return std::nullopt;
    return icon;
}

std::optional<QIcon> lookUp(const QString& id)
{
    QStringList entries = {id};
    if (id == u"com.google.Chrome")
        entries = {QStringLiteral("google-chrome"), QStringLiteral("chromium"), QStringLiteral("chromium-browser")};
    // Each stage goes through all the names before the next begins, so for Chrome an entry icon of
    // chromium-browser wins over a bare theme icon called google-chrome.
    for (const QString& entry : entries) {
        if (const std::optional<InstalledApplication> app = desktopapplications::find(entry)) {
            if (auto icon = themed(entryIcon(app->path)))
                return icon;
        }
    }
    for (const QString& entry : entries)
        if (auto icon = themed(entry))
            return icon;
    // A running application without a desktop entry: its windows' own icon.
    for (const QString& entry : entries) {
        const QImage image = desktopapplications::runningIcon(entry);
        if (!image.isNull())
            return QIcon(QPixmap::fromImage(image));
    }
    return std::nullopt;
}

}  // namespace

ActivityAppIconView::ActivityAppIconView(const OperationVisualSnapshot& snapshot, QWidget* parent)
    : QWidget(parent), m_source(snapshot.source), m_bundleID(snapshot.bundleID)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ActivityAppIconView::setSnapshot(const OperationVisualSnapshot& snapshot)
{
    if (snapshot.source == m_source && snapshot.bundleID == m_bundleID)
        return;
    m_source = snapshot.source;
    m_bundleID = snapshot.bundleID;
    update();
}

std::optional<QIcon> ActivityAppIconView::nativeIcon(const OperationVisualSnapshot& snapshot)
{
    QString id;
    if (snapshot.source == Source::browser)
        return std::nullopt;
    if (snapshot.source == Source::chrome)
        id = QStringLiteral("com.google.Chrome");
    else if (snapshot.bundleID)
        id = *snapshot.bundleID;
    else
        return std::nullopt;
    if (const auto hit = iconCache().constFind(id); hit != iconCache().constEnd())
        return *hit;
    // Only successes are stored, so an application without an icon is searched for again at each
    // call, paints included, and is found once its icon appears.
    const std::optional<QIcon> icon = lookUp(id);
    if (icon)
        iconCache().insert(id, *icon);
    return icon;
}

QString ActivityAppIconView::form() const
{
    OperationVisualSnapshot snapshot;
    snapshot.source = m_source;
    snapshot.bundleID = m_bundleID;
    if (nativeIcon(snapshot))
        return QStringLiteral("native");
    if (m_source == Source::chrome)
        return QStringLiteral("mark");
    return m_source == Source::browser ? QStringLiteral("safari.fill") : QStringLiteral("macwindow");
}

void ActivityAppIconView::drawBrowserMark(QPainter& painter, const QRectF& area)
{
    const QPointF c = area.center();
    const double R = std::min(area.width(), area.height()) / 2;
    // Written as a negation so that a NaN size is turned away along with zero and negative ones.
    if (!(R > 0))
        return;
    const double d = 0.43 * R;
    // The angle, about 25.5 degrees, at which a horizontal line d above the centre meets the outer
    // circle, since R * sin(a) = d. That makes each sector's straight edge a tangent of the inner
    // circle.
    const double a = std::asin(0.43);
    const QColor colours[3] = {QColor::fromRgbF(0.99f, 0.74f, 0.02f), QColor::fromRgbF(0.2f, 0.66f, 0.33f),
                               QColor::fromRgbF(0.92f, 0.26f, 0.21f)};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < 3; ++k) {
        painter.save();
        painter.translate(c);
        painter.rotate(k * 120.0);
        QPainterPath path;
        path.moveTo(0, 0);
        path.lineTo(0, -d);
        path.lineTo(R * std::cos(-a), R * std::sin(-a));
        // Qt's arc angles run counter-clockwise with y up; ours run with y down.
        const double start = -a * 180 / M_PI;
        const double sweep = 120.0;
        // With a at 25.5 degrees Qt is given +25.5 and -120, so the arc runs clockwise on screen
        // and ends at about -94.5, just left of the bottom.
        path.arcTo(QRectF(-R, -R, 2 * R, 2 * R), -start, -sweep);
        // This is (0, -d) turned by 120 degrees, the point where the next sector's edge begins, so
        // the three rotated sectors meet without a gap.
        path.lineTo(std::sqrt(3.0) / 2 * d, d / 2);
        path.closeSubpath();
        painter.setBrush(colours[k]);
        painter.drawPath(path);
        painter.restore();
    }
    // At 0.45 R the white disc covers the inner joins at 0.43 R; the blue one leaves a white ring
    // 0.045 R wide.
    painter.setBrush(Qt::white);
    painter.drawEllipse(c, 0.45 * R, 0.45 * R);
    painter.setBrush(QColor::fromRgbF(0.1f, 0.45f, 0.91f));
    painter.drawEllipse(c, 0.405 * R, 0.405 * R);
    painter.restore();
}

void ActivityAppIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    OperationVisualSnapshot snapshot;
    snapshot.source = m_source;
    snapshot.bundleID = m_bundleID;
    if (const std::optional<QIcon> icon = nativeIcon(snapshot)) {
        icon->paint(&painter, rect(), Qt::AlignCenter);
        return;
    }
    if (m_source == Source::chrome) {
        drawBrowserMark(painter, area);
        return;
    }
    QPainterPath tile;
    tile.addRoundedRect(area, 6, 6);
    QLinearGradient fill(area.topLeft(), area.bottomRight());
    fill.setColorAt(0, QColor(0x32, 0xAD, 0xE6));
    fill.setColorAt(0.5, QColor(0x00, 0x7A, 0xFF));
    fill.setColorAt(1, QColor(0x58, 0x56, 0xD6));
    painter.fillPath(tile, fill);
    const QString symbol = m_source == Source::browser ? QStringLiteral("safari.fill") : QStringLiteral("macwindow");
    const QRect inner = rect().adjusted(3, 3, -3, -3);
    const int side = std::max(1, std::min(inner.width(), inner.height()));
    const QPixmap pixmap = icons::pixmap(symbol, side, Qt::white, devicePixelRatioF());
    // QRect::center() rounds down for even sizes, hence the + 1: in a 28-pixel widget inner spans
    // 3 to 24, its centre is 13, side is 22, and 13 - 11 + 1 gives 3.
    painter.drawPixmap(QRect(inner.center().x() - side / 2 + 1, inner.center().y() - side / 2 + 1, side, side), pixmap);
}
