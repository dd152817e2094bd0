#include "documents/print/InvoicePainter.h"

#include "core/NumberText.h"
#include "documents/print/DocumentFont.h"
#include "documents/print/ToUnicode.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace print {
namespace {

using BillCalc::Category;

// The layout's unit is a tenth of a millimetre.
constexpr double kMargin = 150;
constexpr double kFooter = 160;  // from the lower edge: the page number's line
constexpr double kRow = 62;      // a line of the table
constexpr double kLine = 46;     // a line of text in the blocks
constexpr int kText = 32;        // about 9 points
constexpr int kSmall = 28;
constexpr int kLarge = 56;
constexpr int kTitle = 84;
constexpr int kSmallest = 14; // a figure too long for its box is drawn down to this

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kShade(232, 232, 232);
const QColor kMissing(192, 0, 0);

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

QFont font(int size, bool bold = false) { return documentFont(size, bold); }

QString yen(const BillCalc::Amount& amount) { return fromStd(amount.currency()); }

// Control characters (a tab pasted into a name) are drawn as the spaces they show as.
QString printable(QString s)
{
    for (QChar& c : s)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return s;
}

void text(QPainter& p, const QRectF& box, int flags, const QString& s, const QFont& f, const QColor& colour = kInk)
{
    p.setFont(f);
    p.setPen(colour);
    const QString shown = QFontMetricsF(f).elidedText(printable(s), Qt::ElideRight, box.width());
    p.drawText(box, flags | Qt::TextSingleLine, shown);
}

// The lines `s` takes in `width`: broken where Japanese text may break, and inside a word (a
// long figure) where a word alone is too wide.
QStringList wrapped(const QString& s, const QFont& f, double width)
{
    const QString shown = printable(s);
    QTextLayout layout(shown, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        out << shown.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (out.isEmpty())
        out << QString();
    return out;
}

double lineHeight(const QFont& f) { return std::ceil(QFontMetricsF(f).lineSpacing()); }

// Text on as many lines as it takes, each drawn in `box`'s width from its top.
void block(QPainter& p, const QRectF& box, int flags, const QStringList& lines, const QFont& f, const QColor& colour = kInk)
{
    p.setFont(f);
    p.setPen(colour);
    const double h = lineHeight(f);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(box.left(), box.top() + i * h, box.width(), h), flags | Qt::TextSingleLine | Qt::TextDontClip,
                   lines[i]);
}

// A figure is never cut and never runs into its neighbours: a long one is drawn smaller until it
// fits, and at the smallest size goes on over further lines.
struct Figure {
    QFont font;
    QStringList lines;
    double height() const { return lines.size() * lineHeight(font); }
};

Figure fitted(const QString& s, QFont f, double width)
{
    while (QFontMetricsF(f).horizontalAdvance(s) > width && f.pixelSize() > kSmallest)
        f.setPixelSize(std::max(kSmallest, f.pixelSize() * 9 / 10));
    if (QFontMetricsF(f).horizontalAdvance(s) <= width)
        return {f, {printable(s)}};
    return {f, wrapped(s, f, width)};
}

// A text of the page's items (the recipient, the issuer's name) whole, on at most `maxLines`
// lines of `f`, drawn smaller while it needs more, and at the smallest size on as many lines as
// it takes.
Figure wrappedFitted(const QString& s, QFont f, double width, int maxLines)
{
    for (;;) {
        QStringList shown = wrapped(s, f, width);
        if (shown.size() <= maxLines || f.pixelSize() <= kSmallest)
            return {f, shown};
        f.setPixelSize(std::max(kSmallest, f.pixelSize() * 9 / 10));
    }
}

// The figure centred on `box`'s height, however many lines it takes.
void figure(QPainter& p, const QRectF& box, int flags, const Figure& fig, const QColor& colour = kInk)
{
    const double h = fig.height();
    block(p, QRectF(box.left(), box.center().y() - h / 2, box.width(), h), flags, fig.lines, fig.font, colour);
}

void figure(QPainter& p, const QRectF& box, int flags, const QString& s, const QFont& f, const QColor& colour = kInk)
{
    figure(p, box, flags, fitted(s, f, box.width()), colour);
}

// A number-like 単価 grouped as the amounts are (1280 as 1,280); any other as typed.
QString priceText(const std::string& typed) { return fromStd(NumberText::groupPlain(typed).value_or(typed)); }

// Lines of free text (an address, a bank account) as the user typed them.
QStringList lines(const std::string& s)
{
    QStringList out = fromStd(s).split(QLatin1Char('\n'));
    for (QString& line : out)
        line = line.trimmed();
    out.removeAll(QString());
    return out;
}

QString amountLabel(Invoice::Kind kind) { return QString::fromUtf8(Invoice::kindInfo(kind).amount); }

QString missingLine(const std::vector<Invoice::Missing>& missing)
{
    QStringList names;
    for (Invoice::Missing m : missing)
        names << fromStd(Invoice::missingText(m));
    return QStringLiteral("適格請求書の記載事項が足りません: ") + names.join(QStringLiteral("、"));
}

} // namespace

namespace {
// The table's columns: mark, 品名, 単価, 数量, 金額, as shares of the width.
struct Columns {
    double x[6];
    explicit Columns(double left, double width)
    {
        const double share[] = {0.05, 0.48, 0.17, 0.11, 0.19};
        x[0] = left;
        for (int i = 0; i < 5; ++i)
            x[i + 1] = x[i] + share[i] * width;
    }
    QRectF cell(int column, double y, double height) const
    {
        return QRectF(x[column] + 14, y, x[column + 1] - x[column] - 28, height);
    }
};

// A line of the table as drawn: its 品名 over as many lines as it takes, its figures, and the
// row's height, which grows with them.
struct RowLayout {
    QStringList name;
    Figure price, quantity, amount;
    double height = kRow;
};

RowLayout rowLayout(const Invoice::PageLine& line, const Columns& col)
{
    const QFont plain = font(kText);
    QString name = fromStd(line.name);
    if (line.category == Category::Taishogai)
        name += QStringLiteral("（対象外）");
    const auto width = [&](int c) { return col.cell(c, 0, 0).width(); };
    RowLayout r{wrapped(name, plain, width(1)), fitted(priceText(line.price), plain, width(2)),
                fitted(line.quantity.empty() ? QStringLiteral("1") : fromStd(line.quantity), plain, width(3)),
                fitted(yen(line.amount), plain, width(4))};
    const double content = std::max({r.name.size() * lineHeight(plain), r.price.height(), r.quantity.height(),
                                     r.amount.height()});
    r.height = std::max(kRow, content + 16);
    return r;
}
} // namespace

QPageSize pageSize(Paper paper) { return QPageSize(paper == Paper::B5 ? QPageSize::JisB5 : QPageSize::A4); }

InvoicePainter::InvoicePainter(Invoice::Document document, Invoice::Figures figures, QSizeF paperMm)
    : m_document(std::move(document)), m_figures(std::move(figures)), m_paper(paperMm * 10)
{
    const Columns col(kMargin, m_paper.width() - 2 * kMargin);
    m_heights.reserve(m_figures.lines.size());
    m_nameLine = lineHeight(font(kText));
    for (const Invoice::PageLine& line : m_figures.lines) {
        const RowLayout row = rowLayout(line, col);
        m_heights.push_back(row.height);
        m_names.push_back(static_cast<int>(row.name.size()));
        m_figureHeights.push_back(std::max({row.price.height(), row.quantity.height(), row.amount.height()}));
    }
    // The header's height, measured by drawing it where nothing is shown.
    QPicture measure;
    QPainter painter(&measure);
    m_tableTop = kMargin;
    paintHeader(painter, m_tableTop);
    painter.end();
    paginate();
}

double InvoicePainter::pieceHeight(std::size_t i, int skip, int take) const
{
    if (skip == 0 && take < 0)
        return m_heights[i];
    const int names = take < 0 ? m_names[i] - skip : take;
    const double figures = skip == 0 ? m_figureHeights[i] : 0;
    return std::max(kRow, std::max(names * m_nameLine, figures) + 16);
}

double InvoicePainter::totalsHeight() const { return paintTotals(nullptr, 0); }

namespace {
// Where the table starts: below the full header on the first page, the short one after it.
constexpr double kTableTopFirst = 900;
constexpr double kTableTopNext = 330;
} // namespace

void InvoicePainter::paginate()
{
    const double bottom = m_paper.height() - kFooter - kLine;
    // The room for lines under the header row.
    const auto room = [&](bool first) { return bottom - (first ? m_tableTop : kTableTopNext) - kRow; };
    // The lines of a 品名 that fit in `height` with the row's margin; at least one.
    const auto namesIn = [&](double height) { return std::max(1, static_cast<int>((height - 16) / m_nameLine)); };
    const std::size_t total = m_heights.size();
    std::size_t at = 0;
    int skip = 0;
    do {
        const bool first = m_pages.empty();
        Page page{at, 0, skip, -1};
        double used = 0;
        while (at < total) {
            const double h = pieceHeight(at, skip, -1);
            if (used + h <= room(first)) {
                used += h;
                ++page.count;
                ++at;
                skip = 0;
                continue;
            }
            if (page.count > 0)
                break; // on the next page
            // The rest of this line alone is taller than the page: as many lines of its 品名 as
            // the page holds, and the others on the next.
            const int left = m_names[at] - skip;
            const int n = namesIn(room(first));
            page.count = 1;
            if (n >= left) { // taller for its figures alone: drawn as it is
                ++at;
                skip = 0;
            } else {
                page.take = n;
                skip += n;
            }
            break;
        }
        m_pages.push_back(page);
    } while (at < total);
    // The totals go under the last page's lines; when they do not fit there, the last lines (or
    // the last lines of a long 品名) go on with them to a page of their own, never the totals
    // alone where a line can go with them.
    const double reserve = totalsHeight();
    for (;;) {
        Page& last = m_pages.back();
        const double r = room(m_pages.size() == 1);
        const auto height = [&](std::size_t j) { return pieceHeight(last.first + j, j == 0 ? last.skip : 0, -1); };
        std::size_t fits = 0;
        for (double used = 0; fits < last.count && used + height(fits) + reserve <= r; ++fits)
            used += height(fits);
        if (fits == last.count)
            return;
        if (fits > 0 || last.count > 1) {
            fits = std::max<std::size_t>(fits, 1);
            const Page next{last.first + fits, last.count - fits, 0, -1};
            last.count = fits;
            m_pages.push_back(next);
            continue;
        }
        const int left = m_names[last.first] - last.skip;
        if (last.count == 1 && left >= 2) {
            // One line: the last of its 品名's lines that fit with the totals on a new page.
            const int moved = std::clamp(namesIn(room(false) - reserve), 1, left - 1);
            const Page next{last.first, 1, last.skip + left - moved, -1};
            last.take = left - moved;
            m_pages.push_back(next);
            if (moved < left - 1 || pieceHeight(next.first, next.skip, -1) + reserve <= room(false))
                return;
            continue;
        }
        // Nothing can go with them: the totals on a page of their own rather than off the page.
        m_pages.push_back(Page{total, 0, 0, -1});
        return;
    }
}

void InvoicePainter::paint(QPainter& p, const QRectF& paper, int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= pageCount())
        return;
    p.save();
    p.translate(paper.topLeft());
    p.scale(paper.width() / m_paper.width(), paper.height() / m_paper.height());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(QPointF(0, 0), m_paper), kPaper);
    p.setBrush(Qt::NoBrush);

    const double width = m_paper.width() - 2 * kMargin;
    double y = kMargin;
    if (pageIndex == 0) {
        paintHeader(p, y);
    } else {
        const QString head = fromStd(Invoice::kindText(m_document.kind)) + QStringLiteral("（続き）");
        text(p, QRectF(kMargin, y, width / 2, kLine * 1.4), Qt::AlignLeft | Qt::AlignVCenter, head, font(kText + 8, true));
        text(p, QRectF(kMargin + width / 2, y, width / 2, kLine * 1.4), Qt::AlignRight | Qt::AlignVCenter,
             fromStd(Invoice::numberText(m_document.number)), font(kText));
        y = kTableTopNext;
    }
    const Page& page = m_pages[static_cast<std::size_t>(pageIndex)];
    paintTable(p, y, page);
    if (pageIndex == pageCount() - 1)
        paintTotals(&p, y + kLine / 2);

    text(p, QRectF(kMargin, m_paper.height() - kFooter, width, kLine), Qt::AlignHCenter | Qt::AlignVCenter,
         QStringLiteral("%1 / %2").arg(pageIndex + 1).arg(pageCount()), font(kSmall));
    p.restore();
}

void InvoicePainter::paintHeader(QPainter& p, double& y) const
{
    const double width = m_paper.width() - 2 * kMargin;
    const double right = kMargin + width;
    QString title = fromStd(Invoice::kindText(m_document.kind));
    text(p, QRectF(kMargin, y, width, 110), Qt::AlignHCenter | Qt::AlignVCenter, title, font(kTitle, true));
    // Under the title: the simplified form, and a correction with the number it replaces.
    QStringList under;
    if (m_document.simplified)
        under << QString::fromUtf8(Invoice::kSimplifiedName);
    if (m_document.corrects)
        under << QStringLiteral("訂正: %1 を訂正したもの").arg(fromStd(Invoice::numberText(*m_document.corrects)));
    if (!under.isEmpty())
        text(p, QRectF(kMargin, y + 110, width, kLine), Qt::AlignHCenter | Qt::AlignVCenter,
             QStringLiteral("（") + under.join(QStringLiteral("・")) + QStringLiteral("）"), font(kSmall));
    text(p, QRectF(right - 600, y, 600, kLine), Qt::AlignRight | Qt::AlignVCenter,
         fromStd(Invoice::numberText(m_document.number)), font(kSmall));
    text(p, QRectF(right - 600, y + kLine, 600, kLine), Qt::AlignRight | Qt::AlignVCenter,
         QStringLiteral("発行日 ") + fromStd(Invoice::dateText(m_document.issued)), font(kSmall));
    y += 200;

    // Top left: the recipient, the subject and the transaction's date, the amount in a box.
    const double leftWidth = width * 0.52;
    double ly = y;
    if (!m_document.simplified) {
        const bool missing = m_document.recipient.empty();
        const QString name = missing ? QStringLiteral("（宛名なし）") : fromStd(m_document.recipient);
        const QString honorific = fromStd(Invoice::honorificText(m_document.honorific));
        const QFont big = font(kText + 12, true);
        const double honorificWidth = QFontMetricsF(big).horizontalAdvance(honorific) + 20;
        // Whole however long: on two lines, smaller, and at the smallest size on as many as it
        // takes, the honorific after the last.
        const Figure shown = wrappedFitted(name, big, leftWidth - honorificWidth, 2);
        const double h = std::max(70.0, shown.height());
        // Each line on the baseline of the one under it, the last on the honorific's.
        p.setFont(shown.font);
        p.setPen(missing ? kMissing : kInk);
        const double lh = lineHeight(shown.font);
        for (qsizetype i = 0; i < shown.lines.size(); ++i)
            p.drawText(QRectF(kMargin, ly + h - 70 - (shown.lines.size() - 1 - i) * lh, leftWidth - honorificWidth, 70),
                       Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextDontClip, shown.lines[i]);
        text(p, QRectF(kMargin + leftWidth - honorificWidth, ly + h - 70, honorificWidth, 70),
             Qt::AlignRight | Qt::AlignBottom, honorific, big);
        p.setPen(QPen(kInk, 4));
        p.drawLine(QPointF(kMargin, ly + h + 8), QPointF(kMargin + leftWidth, ly + h + 8));
        ly += h + 40;
    }
    if (!m_document.subject.empty()) {
        text(p, QRectF(kMargin, ly, leftWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("件名: ") + fromStd(m_document.subject), font(kText));
        ly += kLine;
    }
    text(p, QRectF(kMargin, ly, leftWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("取引年月日: ") + fromStd(Invoice::dealText(m_document.dealFrom, m_document.dealTo)), font(kText));
    ly += kLine;
    text(p, QRectF(kMargin, ly, leftWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter,
         QString::fromUtf8(Invoice::kindInfo(m_document.kind).statement), font(kText));
    ly += kLine + 20;
    const QRectF box(kMargin, ly, leftWidth, 120);
    p.setPen(QPen(kInk, 6));
    p.drawRect(box);
    text(p, box.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, amountLabel(m_document.kind), font(kText + 4, true));
    figure(p, box.adjusted(240, 0, -24, 0), Qt::AlignRight | Qt::AlignVCenter,
           yen(m_figures.toPay) + QStringLiteral("（税込）"), font(kLarge, true));

    // Top right: the issuer.
    const double rx = kMargin + width * 0.58;
    const double rw = right - rx;
    double ry = y;
    const auto issuerLine = [&](const QString& label, const std::string& value, bool required, const QFont& f) {
        if (value.empty() && !required)
            return;
        const bool missing = value.empty();
        const Figure shown = wrappedFitted(label + (missing ? QStringLiteral("（未設定）") : fromStd(value)), f, rw, 2);
        const double h = std::max(kLine * 1.2, shown.height());
        figure(p, QRectF(rx, ry, rw, h), Qt::AlignLeft | Qt::AlignVCenter, shown, missing ? kMissing : kInk);
        ry += h;
    };
    issuerLine(QString(), m_document.issuer.name, true, font(kText + 8, true));
    const Invoice::Registration registration = Invoice::checkRegistration(m_document.issuer.registration);
    issuerLine(QStringLiteral("登録番号 "), registration.number.empty() ? m_document.issuer.registration : registration.number,
               true, font(kText));
    for (const QString& line : lines(m_document.issuer.address)) {
        const Figure shown = wrappedFitted(line, font(kText), rw, 2);
        const double h = std::max(kLine, shown.height());
        figure(p, QRectF(rx, ry, rw, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
        ry += h;
    }
    issuerLine(QStringLiteral("TEL "), m_document.issuer.telephone, false, font(kText));

    y = std::max(box.bottom(), ry) + 40;
    if (!m_figures.missing.empty())
        text(p, QRectF(kMargin, y, width, kLine), Qt::AlignLeft | Qt::AlignVCenter, missingLine(m_figures.missing),
             font(kSmall, true), kMissing);
    y = std::max(y + kLine + 20, kTableTopFirst);
}


void InvoicePainter::paintTable(QPainter& p, double& y, const Page& page) const
{
    const double width = m_paper.width() - 2 * kMargin;
    const Columns col(kMargin, width);
    const QRectF head(kMargin, y, width, kRow);
    p.fillRect(head, kShade);
    const QFont bold = font(kText, true);
    const QString names[] = {QString(), QStringLiteral("品名"), QStringLiteral("単価"), QStringLiteral("数量"),
                             QStringLiteral("金額")};
    for (int c = 1; c < 5; ++c)
        text(p, col.cell(c, y, kRow), (c == 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, names[c], bold);
    p.setPen(QPen(kInk, 3));
    p.drawLine(head.topLeft(), head.topRight());
    p.drawLine(head.bottomLeft(), head.bottomRight());
    y += kRow;
    const QFont plain = font(kText);
    for (std::size_t i = page.first; i < page.first + page.count; ++i) {
        const Invoice::PageLine& line = m_figures.lines[i];
        const RowLayout row = rowLayout(line, col);
        const int skip = i == page.first ? page.skip : 0;
        const int take = i + 1 == page.first + page.count ? page.take : -1;
        const double height = pieceHeight(i, skip, take);
        const QStringList names = row.name.mid(skip, take);
        if (line.category == Category::Keigen)
            text(p, col.cell(0, y, height), Qt::AlignCenter, QStringLiteral("※"), plain);
        const double nameHeight = names.size() * lineHeight(plain);
        block(p, col.cell(1, y + (height - nameHeight) / 2, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, names, plain);
        if (skip == 0) { // the figures with the first part of a line that goes on over pages
            figure(p, col.cell(2, y, height), Qt::AlignRight | Qt::AlignVCenter, row.price);
            figure(p, col.cell(3, y, height), Qt::AlignRight | Qt::AlignVCenter, row.quantity);
            figure(p, col.cell(4, y, height), Qt::AlignRight | Qt::AlignVCenter, row.amount);
        }
        p.setPen(QPen(QColor(160, 160, 160), 1.5));
        p.drawLine(QPointF(kMargin, y + height), QPointF(kMargin + width, y + height));
        y += height;
    }
    p.setPen(QPen(kInk, 3));
    p.drawLine(QPointF(kMargin, y), QPointF(kMargin + width, y));
}

// Drawn on `p`, or measured only where it is null: the height the totals take.
double InvoicePainter::paintTotals(QPainter* p, double y) const
{
    const double width = m_paper.width() - 2 * kMargin;
    const double right = kMargin + width;
    const double bx = kMargin + width * 0.45;
    const double bw = right - bx;
    const QFont plain = font(kText);
    const QFont bold = font(kText, true);
    const QString kindOfBase = m_figures.pricesIncludeTax ? QStringLiteral("（税込）") : QStringLiteral("（税抜）");

    // Per rate: the lines' total and the tax rounded once on it. A long figure takes further
    // lines of its row rather than run into the label or its neighbour.
    double ry = y;
    const auto row = [&](const QString& label, const QString& amount, const QString& extra, const QFont& f) {
        const Figure a = fitted(amount, f, bw * 0.28 - 8);
        const Figure e = fitted(extra, f, bw * 0.32 - 8);
        const double h = std::max(kRow, std::max(a.height(), extra.isEmpty() ? 0.0 : e.height()) + 16);
        if (p) {
            text(*p, QRectF(bx, ry, bw * 0.40, h), Qt::AlignLeft | Qt::AlignVCenter, label, f);
            figure(*p, QRectF(bx + bw * 0.40, ry, bw * 0.28, h), Qt::AlignRight | Qt::AlignVCenter, a);
            if (!extra.isEmpty())
                figure(*p, QRectF(bx + bw * 0.68, ry, bw * 0.32, h), Qt::AlignRight | Qt::AlignVCenter, e);
        }
        ry += h;
    };
    for (const Invoice::RateRow& r : m_figures.rates) {
        const QString tax = r.category == Category::Taishogai ? QString()
                                                              : QStringLiteral("消費税 ") + yen(r.tax);
        row(fromStd(r.label) + (r.category == Category::Taishogai ? QString() : kindOfBase), yen(r.base), tax, plain);
    }
    if (p) {
        p->setPen(QPen(kInk, 3));
        p->drawLine(QPointF(bx, ry), QPointF(right, ry));
    }
    row(QStringLiteral("合計（税込）"), yen(m_figures.total), QStringLiteral("消費税 ") + yen(m_figures.tax), bold);
    if (m_figures.withholding.digits != "0") {
        BillCalc::Amount minus = m_figures.withholding;
        minus.negative = true;
        row(QStringLiteral("源泉徴収税額"), yen(minus), QString(), plain);
        row(QStringLiteral("差引") + amountLabel(m_document.kind), yen(m_figures.toPay), QString(), bold);
    }
    if (m_figures.received && m_figures.change) {
        row(QStringLiteral("お預り"), yen(*m_figures.received), QString(), plain);
        row(QStringLiteral("お釣り"), yen(*m_figures.change), QString(), plain);
    }

    // Left: the mark's note, the bank account of an invoice, the note; a long line wraps.
    const double lw = width * 0.42;
    double ly = y;
    const auto heading = [&](const QString& s) {
        if (p)
            text(*p, QRectF(kMargin, ly, lw, kLine), Qt::AlignLeft | Qt::AlignVCenter, s, bold);
        ly += kLine;
    };
    const auto paragraph = [&](const QString& s, const QColor& colour) {
        const QStringList shown = wrapped(s, plain, lw - 30);
        const double h = std::max(kLine, shown.size() * lineHeight(plain));
        if (p)
            block(*p, QRectF(kMargin + 30, ly + (kLine - std::min(kLine, lineHeight(plain))) / 2, lw - 30, h),
                  Qt::AlignLeft | Qt::AlignVCenter, shown, plain, colour);
        ly += h;
    };
    if (m_figures.anyReduced) {
        if (p)
            text(*p, QRectF(kMargin, ly, lw, kLine), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("※は軽減税率対象"), plain);
        ly += kLine;
    }
    ly += kLine / 2;
    if (Invoice::kindInfo(m_document.kind).bankAccount) {
        heading(QStringLiteral("振込先"));
        const QStringList account = lines(m_document.issuer.bankAccount);
        if (account.isEmpty())
            paragraph(QStringLiteral("（未設定）"), kMissing);
        for (const QString& line : account)
            paragraph(line, kInk);
    }
    const QStringList note = lines(m_document.note);
    if (!note.isEmpty()) {
        heading(QStringLiteral("備考"));
        for (const QString& line : note)
            paragraph(line, kInk);
    }
    return std::max(ly, ry) - y + kLine;
}

namespace {

bool paintAll(QPainter& painter, QPagedPaintDevice& device, const InvoicePainter& pages)
{
    const QRectF sheet(0, 0, device.width(), device.height());
    for (int i = 0; i < pages.pageCount(); ++i) {
        if (i > 0 && !device.newPage())
            return false;
        pages.paint(painter, sheet, i);
    }
    return painter.end();
}

} // namespace

bool render(QPagedPaintDevice& device, const Invoice::Document& document, const Invoice::Figures& figures)
{
    if (!haveDocumentFont())
        return false; // boxes in place of every character
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
    const InvoicePainter pages(document, figures, device.pageLayout().fullRect(QPageLayout::Millimeter).size());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    return paintAll(painter, device, pages);
}

bool render(QPrinter& printer, const Invoice::Document& document, const Invoice::Figures& figures)
{
    printer.setFullPage(true);
    printer.setPageOrientation(QPageLayout::Portrait);
    return render(static_cast<QPagedPaintDevice&>(printer), document, figures);
}

namespace {
// A compatibility ideograph the face lacks draws as the unified ideograph it stands for, where the
// face has that.
bool shownAsItsSame(char32_t c)
{
    const std::u32string same = QString::fromStdU32String(std::u32string(1, c))
                                    .normalized(QString::NormalizationForm_C)
                                    .toStdU32String();
    return same != std::u32string(1, c) && !same.empty() && std::all_of(same.begin(), same.end(), documentFontShows);
}
} // namespace

QString charactersNotShown(const Invoice::Document& d, const Invoice::Figures& f)
{
    std::vector<const std::string*> typed{&d.recipient,      &d.subject,           &d.note,
                                          &d.received,       &d.issuer.name,       &d.issuer.registration,
                                          &d.issuer.address, &d.issuer.telephone,  &d.issuer.bankAccount};
    for (const Invoice::PageLine& line : f.lines)
        typed.insert(typed.end(), {&line.name, &line.price, &line.quantity});
    std::u32string missing;
    for (const std::string* text : typed)
        for (const char32_t c : QString::fromStdString(*text).toStdU32String())
            if (c >= 0x20 && !documentFontShows(c) && !shownAsItsSame(c) && missing.find(c) == std::u32string::npos)
                missing += c;
    return QString::fromStdU32String(missing);
}

std::optional<QByteArray> pdf(const QPageSize& size, const Invoice::Document& document,
                              const Invoice::Figures& figures)
{
    if (!haveDocumentFont())
        return std::nullopt;
    // Drawn into memory: QPdfWriter writes as it draws and would leave a cut-off file on a full
    // disk; the caller writes the bytes whole (SafeFile). Its text is mended on the way (mendText).
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(size);
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setTitle(fromStd(Invoice::kindText(document.kind) + " " + Invoice::numberText(document.number)));
        writer.setCreator(QStringLiteral("Kalvena"));
        if (!render(writer, document, figures))
            return std::nullopt;
    }
    buffer.close();
    if (bytes.isEmpty())
        return std::nullopt;
    return mendText(bytes);
}

} // namespace print
