/*
 * Lays out a report and its data into pages and draws them on a painter, a PDF or a printer.
 * Report::generate() runs the Layouter without output, only to record where each page starts;
 * Document::page() later runs the same layout from a recorded start and fills a Page with items in
 * millimetres. renderPage() turns those items into drawing calls at the device's resolution. A
 * Document refers to its Report rather than copying it, so the report must outlive the document
 * and keep its elements in place. Measuring and drawing take their fonts from one shared store.
 */
#include "platform/report/Report.h"

#include "platform/core/Errors.h"
#include "platform/core/Format.h"
#include "platform/db/Query.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace report {

namespace {

// Texts are measured and drawn in dots of 1/1200 inch, with unhinted outline fonts, so their
// widths do not depend on the device.
constexpr double kDotsPerInch = 1200.0;
constexpr double kDotsPerMm = kDotsPerInch / 25.4;
constexpr double kDotsPerPoint = kDotsPerInch / 72.0;
// A text made smaller to fit its box keeps this share of the box (devices measure glyphs apart).
constexpr double kFitMargin = 0.97;

QFont qtFont(const Font& f) {
    QFont font(f.family);
    // The size is set in layout dots, not points, so it does not depend on a screen's resolution:
    // 10 points * 1200 / 72 gives 167. The minimum of 1 is there because setPixelSize() does not
    // accept zero.
    font.setPixelSize(std::max(1, int(std::lround(f.size * kDotsPerPoint))));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::PreferQuality));
    font.setKerning(true);
    return font;
}

// Fonts and line heights by description; a layout uses a handful of fonts, found by a short scan.
class Fonts {
public:
    // The colour is not compared: descriptions that differ only in colour share an entry, and
    // renderPage() sets the pen from the item instead.
    const QFont& font(const Font& f) {
        for (const auto& entry : fonts_)
            if (entry.first.size == f.size && entry.first.bold == f.bold && entry.first.italic == f.italic &&
                entry.first.family == f.family)
                return *entry.second;
        fonts_.emplace_back(f, std::make_unique<QFont>(qtFont(f)));
        return *fonts_.back().second;
    }
    double lineHeightMm(const Font& f) { return QFontMetricsF(font(f)).lineSpacing() / kDotsPerMm; }

private:
    // Fonts stay where they are: renderers keep pointers to them.
    std::vector<std::pair<Font, std::unique_ptr<QFont>>> fonts_;
};

Fonts& sharedFonts() {
    static Fonts fonts;
    return fonts;
}

// Word-wraps a text to a width; line breaks in the text are kept.
QStringList wrapText(const QString& text, const Font& f, double widthMm) {
    QStringList lines;
    const QFont& font = sharedFonts().font(f);
    // At least one dot, so that an element without width still gives lines, broken inside words if
    // need be.
    const double width = std::max(1.0, widthMm * kDotsPerMm);
    QString plain = text;
    // The pair has to be replaced first; otherwise each "\r\n" would become two line breaks.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : plain.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text the line takes, so it must be set before the line's
            // length is read and the next line is created.
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    // Blank lines at the end are dropped, but one line always stays: "a\n\n" gives one line, and
    // an empty text gives one empty line, so an empty memo still takes up a line's height.
    while (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

constexpr double kMemoPad = 0.5; // mm under the last memo line

} // namespace

// ---------------------------------------------------------------- Band

Element& Band::add(Element element) {
    elements.push_back(std::move(element));
    return elements.back();
}

Element* Band::find(const QString& elementName) {
    for (auto& e : elements)
        if (e.name == elementName)
            return &e;
    return nullptr;
}

// Removes the first element of that name only; a duplicate stays.
bool Band::remove(const QString& elementName) {
    const auto it = std::find_if(elements.begin(), elements.end(),
                                 [&](const Element& e) { return e.name == elementName; });
    if (it == elements.end())
        return false;
    elements.erase(it);
    return true;
}

// Right edge of the visible elements in millimetres, counted from the left margin because element
// rectangles start there; 0 for a band without visible elements.
double Band::contentRight() const {
    double right = 0;
    for (const auto& e : elements)
        if (e.visible)
            right = std::max(right, e.rect.right());
    return right;
}

// ---------------------------------------------------------------- QueryDataSource

int QueryDataSource::rowCount() const {
    // An inactive query counts as empty, so the report still gets a page with its headers and
    // footer.
    return query_.isActive() ? query_.recordCount() : 0;
}

int QueryDataSource::fieldIndex(const QString& name) const {
    const db::Field* f = query_.isActive() ? query_.findField(name) : nullptr;
    // The layouter takes a negative index as a field without text.
    return f ? f->index() : -1;
}

QVariant QueryDataSource::value(int row, int field) const {
    return query_.valueAt(row, field);
}

QString QueryDataSource::text(int row, int field) const {
    return query_.displayTextAt(row, field);
}

// ---------------------------------------------------------------- Page

QString Page::dump() const {
    QStringList lines;
    QString band;
    double top = -1;
    QString line;
    for (const auto& item : items) {
        if (item.kind != PageItem::Text)
            continue;
        // Items are compared with the one before, so two rows of the same band are told apart by
        // their top. The tolerance of 0.01 mm absorbs rounding within a row.
        if (item.band != band || std::abs(item.rect.top() - top) > 0.01) {
            if (!band.isEmpty())
                lines << line;
            band = item.band;
            line = band;
        }
        top = item.rect.top();
        line += QStringLiteral(" | ") + item.text;
    }
    if (!band.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- layout

namespace {

// Holds enough to lay out a page without going through the earlier ones. A memoLine of -1 means
// that the row itself is printed and only its group's footer is still due: row 7 with -1 prints
// that footer with row 7's values and goes on at row 8.
struct PageStart {
    int row = 0;
    int memoLine = 0;     // lines of the row's memos already printed on earlier pages
    bool follows = false; // a continued row came after another of its group on its first page
};

// Lays out pages from a starting point. The same code paginates and draws, so the page breaks of
// both are the same.
class Layouter {
public:
    explicit Layouter(Report& report)
        : report_(report)
        , data_(report.data())
        , rows_(data_ ? data_->rowCount() : 0)
        , printedAt_(report.printedAt) {
        // Field names are looked up once here for all bands, so later lookups by row need only the
        // index.
        for (Band* band : report.bands())
            for (const auto& e : band->elements)
                if ((e.kind == ElementKind::Field || e.kind == ElementKind::Memo) && data_)
                    fieldOf_[&e] = data_->fieldIndex(e.text);
        // A negative index turns grouping off: no group headers or footers are printed.
        groupField_ = data_ && !report.groupField.isEmpty() ? data_->fieldIndex(report.groupField) : -1;
    }

    int rows() const { return rows_; }

    // Lays out one page; fills out when given. Returns where the next page starts.
    PageStart layoutPage(PageStart start, int number, Page* out) {
        const PageSetup& setup = report_.page;
        const QSizeF size = setup.size();
        if (out) {
            out->number = number;
            out->size = size;
        }
        // While this is null, place() still returns its heights but no items are added, so a
        // measuring run moves down the page exactly like a drawing run.
        page_ = out;
        pageNumber_ = number;
        // The first row on a page has nothing to repeat, so texts that print only on change appear
        // again at the top of each page.
        lastTexts_.clear();
        afterRow_ = false;
        if (start.memoLine > 0 && start.follows) {
            // A continued row repeats what it repeated on its first page.
            remember(start.row - 1);
        }

        double y = setup.margins.top();
        y += place(report_.pageHeader, y, -1);
        y += place(report_.columnHeader, y, -1);
        // The page footer has a fixed place at the bottom. On a page 297 mm high with a 10 mm
        // margin and a 15 mm footer, the rows must end at 272.
        const double footerTop = size.height() - setup.margins.bottom() -
                                 (report_.pageFooter.visible ? report_.pageFooter.height : 0);
        bool placedRow = false;
        PageStart at = start;
        // The footer is placed without a room check because the page holds nothing but its headers
        // yet. Taking the next row here also guarantees progress.
        if (at.memoLine == -1) {
            // A group footer that did not fit on the previous page.
            y += place(report_.groupFooter, y, at.row);
            ++at.row;
            at.memoLine = 0;
        }
        while (at.row < rows_) {
            const bool continuing = at.memoLine > 0;
            if (!continuing && startsGroup(at.row)) {
                const double h = bandHeight(report_.groupHeader);
                // Only a page that already has a row may send the header on. On a fresh page it is
                // placed whatever its height, as the next page would offer no more room.
                if (placedRow && y + h > footerTop)
                    break;
                // The first row of a group prints its texts in full, even those equal to the last
                // row of the group before.
                lastTexts_.clear();
                afterRow_ = false;
                y += place(report_.groupHeader, y, at.row);
            }
            const RowFit fit = fitDetail(at, footerTop - y, !placedRow);
            if (!fit.fits)
                break;
            placeDetail(at, y, fit);
            y += fit.height;
            placedRow = true;
            // The row is split: at.row stays on it and the page ends, so the next page resumes at
            // that memo line without a group header.
            if (fit.nextLine > 0) {
                at.memoLine = fit.nextLine;
                // Must be read before remember() sets the flag. For a row spanning three or more
                // pages the value is carried on, since the start of each continued page restores
                // it.
                at.follows = afterRow_;
                break;
            }
            // Has to come after fitDetail() and placeDetail(): they compare the row with the one
            // before it, and a row remembered too early would suppress its own texts.
            remember(at.row);
            at.memoLine = 0;
            const bool groupEnds = groupField_ >= 0 && (at.row + 1 >= rows_ || startsGroup(at.row + 1));
            ++at.row;
            if (groupEnds && report_.groupFooter.visible && report_.groupFooter.height > 0) {
                if (y + report_.groupFooter.height > footerTop) {
                    // The footer goes to the top of the next page.
                    --at.row;
                    // Stepping back keeps the group's last row at hand for the footer's fields. It
                    // also keeps the row below rows() after the very last group, so generate()
                    // makes one more page for the footer.
                    at.memoLine = -1;
                    break;
                }
                // The row was already advanced, so the group's last row is the one before.
                y += place(report_.groupFooter, y, at.row - 1);
            }
        }
        place(report_.pageFooter, footerTop, -1);
        // The Page belongs to the caller, so no pointer to it is kept after the call.
        page_ = nullptr;
        return at;
    }

private:
    struct RowFit {
        double height = 0;
        int firstLine = 0;
        int lineCount = -1; // memo lines printed, -1 for all
        int nextLine = 0;   // > 0 when the row continues on the next page
        bool fits = false;
    };

    static double bandHeight(const Band& band) { return band.visible ? band.height : 0; }

    // Compares neighbouring rows only, so the data must come sorted by the group field: A, A, B, A
    // makes three groups.
    bool startsGroup(int row) const {
        if (groupField_ < 0)
            return false;
        if (row == 0)
            return true;
        return data_->value(row, groupField_) != data_->value(row - 1, groupField_);
    }

    // Keeps the wrapped lines of one row per element, so measuring, splitting and drawing a row
    // wrap its text once. The reference holds that row's lines until the same element is asked for
    // another row.
    const std::vector<QString>& memoLines(const Element& e, int row) {
        auto [it, added] = memoCache_.try_emplace(&e, -1, std::vector<QString>());
        auto& cache = it->second;
        if (cache.first != row) {
            cache.first = row;
            const int field = fieldOf_[&e];
            const QString text = field >= 0 ? data_->text(row, field) : QString();
            const QStringList lines = wrapText(text, e.font, e.rect.width());
            cache.second.assign(lines.begin(), lines.end());
        }
        return cache.second;
    }

    // Decides how much of a row fits into the room left: all of it, its first memo lines, or
    // nothing. Take a band of 6 mm with a memo at 1 mm and 10 lines of 4 mm: it needs 1 + 40 + 0.5
    // = 41.5. In a room of 30, 7 lines fit, the height is 29.5 and nextLine is 7. The next page
    // then needs 3 * 4 + 0.5 = 12.5.
    RowFit fitDetail(const PageStart& at, double room, bool firstOnPage) {
        const Band& band = report_.detail;
        RowFit fit;
        fit.fits = true;
        if (!band.visible)
            return fit;
        fit.firstLine = std::max(0, at.memoLine);
        const bool continuing = fit.firstLine > 0;
        // Lines still to print of the tallest memo, and where memos start.
        int lines = 0;
        double memoTop = band.height;
        double lineHeight = 0;
        for (const auto& e : band.elements) {
            if (e.kind != ElementKind::Memo || !e.visible)
                continue;
            const int n = repeats(e, at.row) ? 0 : int(memoLines(e, at.row).size()) - fit.firstLine;
            lines = std::max(lines, n);
            memoTop = std::min(memoTop, e.rect.top());
            lineHeight = std::max(lineHeight, sharedFonts().lineHeightMm(e.font));
        }
        // A continued part leaves out the space above the memos, as the row's other elements are
        // not printed again.
        const double top = continuing ? memoTop : 0;
        const double full = std::max(continuing ? 0.0 : band.height,
                                     lines > 0 ? memoTop - top + lines * lineHeight + kMemoPad : 0.0);
        // The small tolerance keeps a row whose height equals the room from being sent on by
        // rounding.
        if (full <= room + 1e-6) {
            fit.height = full;
            return fit;
        }
        if (lines > 0) {
            // The memo continues on the next page with the lines that do not fit here.
            const int fits = int(std::floor((room - (memoTop - top) - kMemoPad) / lineHeight + 1e-6));
            // If all lines would fit, it is the band's own height that is too large. Splitting the
            // memo would not help then, so the row is not divided here.
            if (fits >= 1 && (fits < lines)) {
                fit.lineCount = fits;
                fit.height = memoTop - top + fits * lineHeight + kMemoPad;
                fit.nextLine = fit.firstLine + fits;
                return fit;
            }
        }
        if (firstOnPage) {
            // Taller than a page: printed as far as it goes.
            fit.height = std::max(room, 0.0);
            if (lines > 0) {
                // At least one line is printed even without room for it, so that nextLine moves on
                // and the page sequence comes to an end.
                const int fits = std::max(1, int(std::floor((room - (memoTop - top)) / lineHeight)));
                if (fits < lines) {
                    fit.lineCount = fits;
                    fit.nextLine = fit.firstLine + fits;
                }
            }
            return fit;
        }
        // The caller ends the page without this row, which then comes first on the next page.
        fit.fits = false;
        return fit;
    }

    void placeDetail(const PageStart& at, double y, const RowFit& fit) {
        const Band& band = report_.detail;
        if (!page_ || !band.visible)
            return;
        const bool continuing = fit.firstLine > 0;
        // Must find the same memo top as fitDetail(), or the lines would not match the height
        // measured there.
        double memoTop = band.height;
        for (const auto& e : band.elements)
            if (e.kind == ElementKind::Memo && e.visible)
                memoTop = std::min(memoTop, e.rect.top());
        const double shift = continuing ? memoTop : 0;
        fillBand(band, y, fit.height);
        for (const auto& e : band.elements) {
            if (!e.visible)
                continue;
            if (e.kind == ElementKind::Memo) {
                // fitDetail() counted no lines for a repeated memo, so printing it could run past
                // the measured height.
                if (repeats(e, at.row))
                    continue;
                const auto& lines = memoLines(e, at.row);
                const double lh = sharedFonts().lineHeightMm(e.font);
                const int end = fit.lineCount < 0
                                    ? int(lines.size())
                                    : std::min(int(lines.size()), fit.firstLine + fit.lineCount);
                double ly = y + e.rect.top() - shift;
                for (int i = fit.firstLine; i < end; ++i, ly += lh)
                    addText(band, QRectF(e.rect.left(), ly, e.rect.width(), lh), e, lines[size_t(i)]);
                continue;
            }
            if (continuing)
                continue; // the rest of the row stands on the previous page
            placeElement(band, e, y, at.row);
        }
    }

    // Places a band of fixed height and returns how far to move down; an invisible band takes no
    // room. A row of -1 stands for bands outside the rows, whose fields stay empty.
    double place(const Band& band, double y, int row) {
        if (!band.visible)
            return 0;
        if (page_) {
            // Items are drawn in list order, so the fill has to be added before the elements that
            // lie on it.
            fillBand(band, y, band.height);
            for (const auto& e : band.elements)
                if (e.visible)
                    placeElement(band, e, y, row);
        }
        return band.height;
    }

    void fillBand(const Band& band, double y, double height) {
        if (!page_)
            return;
        const double left = report_.page.margins.left();
        const double width = report_.page.printableWidth();
        if (band.fill.isValid() && band.fill.alpha() > 0) {
            PageItem item;
            item.kind = PageItem::Box;
            item.band = band.name;
            item.rect = QRectF(left, y, width, height);
            item.fill = band.fill;
            page_->items.push_back(item);
        }
        if (band.topLine) {
            PageItem item;
            item.kind = PageItem::Line;
            item.band = band.name;
            item.rect = QRectF(left, y, width, 0);
            item.color = Qt::black;
            item.lineWidth = 0.2;
            page_->items.push_back(item);
        }
    }

    QString fieldText(const Element& e, int row) {
        const int field = fieldOf_[&e];
        if (row < 0 || field < 0)
            return {};
        // Without a picture the data source's own display text is used, as it is for value types
        // that have no formatting below.
        if (e.picture.isEmpty())
            return data_->text(row, field);
        const QVariant v = data_->value(row, field);
        // A null value prints as nothing; formatting it would turn a missing number into a zero.
        if (v.isNull() || !v.isValid())
            return {};
        switch (v.typeId()) {
        case QMetaType::QDateTime:
            return core::formatDateTime(e.picture, v.toDateTime());
        case QMetaType::QDate:
            // The formatter takes a date with a time, so a plain date is given the start of its
            // day.
            return core::formatDateTime(e.picture, v.toDate().startOfDay());
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return core::formatNumber(e.picture, v.toDouble());
        default:
            return data_->text(row, field);
        }
    }

    // Adds one element as one item, moved from band to page coordinates: with a left margin of 10
    // and a band at 40, an element at (5, 2) lands at (15, 42). A memo that comes through here is
    // a single unwrapped text, because only the detail band splits memos into lines.
    void placeElement(const Band& band, const Element& e, double y, int row) {
        const QRectF rect = e.rect.translated(report_.page.margins.left(), y);
        PageItem item;
        item.band = band.name;
        item.rect = rect;
        item.font = e.font;
        item.alignment = e.alignment;
        item.color = e.font.color;
        switch (e.kind) {
        case ElementKind::Text:
            item.text = e.text;
            break;
        case ElementKind::Field:
        case ElementKind::Memo:
            if (repeats(e, row))
                return;
            item.text = fieldText(e, row);
            if (e.suppressRepeated)
                lastTexts_[&e] = item.text;
            break;
        case ElementKind::DateTime:
            item.text =
                printedAt_.isValid()
                    ? core::formatDateTime(
                          e.picture.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : e.picture, printedAt_)
                    : QString();
            break;
        case ElementKind::PageNumber:
            item.text = QString::number(pageNumber_);
            break;
        case ElementKind::Image:
            // An element whose image was not set leaves no item behind.
            if (e.image.isNull())
                return;
            item.kind = PageItem::Image;
            // The item only points to the element's image, so a Page must not be drawn after its
            // report is gone.
            item.image = &e.image;
            break;
        case ElementKind::Line:
            item.kind = PageItem::Line;
            item.color = e.color;
            item.lineWidth = e.lineWidth;
            break;
        case ElementKind::Box:
            item.kind = PageItem::Box;
            item.fill = e.fill;
            item.color = e.color;
            item.lineWidth = e.lineWidth;
            break;
        }
        page_->items.push_back(std::move(item));
    }

    // Whether a field or memo that prints only changes has the text it printed last.
    bool repeats(const Element& e, int row) {
        if (!e.suppressRepeated)
            return false;
        // Without an entry nothing was printed since the page or group began, so the text is
        // printed.
        const auto it = lastTexts_.find(&e);
        return it != lastTexts_.end() && it->second == fieldText(e, row);
    }

    // The row's texts, for the rows after it; the same whether the page is drawn or only measured.
    void remember(int row) {
        for (const auto& e : report_.detail.elements)
            if (e.suppressRepeated && (e.kind == ElementKind::Field || e.kind == ElementKind::Memo))
                lastTexts_[&e] = fieldText(e, row);
        afterRow_ = true;
    }

    void addText(const Band& band, const QRectF& rect, const Element& e, const QString& text) {
        PageItem item;
        item.band = band.name;
        item.rect = rect.translated(report_.page.margins.left(), 0);
        item.text = text;
        item.font = e.font;
        // Each line has a box of just its own height, so only the horizontal alignment is kept
        // from the element.
        item.alignment = (e.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        item.color = e.font.color;
        page_->items.push_back(std::move(item));
    }

    Report& report_;
    const DataSource* data_;
    int rows_;
    int groupField_ = -1;
    // The issue time of this run: every page of one document shows the same.
    QDateTime printedAt_;
    Page* page_ = nullptr;
    int pageNumber_ = 0;
    // Keyed by the address of the element, as are the other maps: adding or removing elements
    // while a layouter exists would break the link.
    std::unordered_map<const Element*, int> fieldOf_;
    std::unordered_map<const Element*, QString> lastTexts_;
    bool afterRow_ = false; // a row was printed since the page or group began
    std::unordered_map<const Element*, std::pair<int, std::vector<QString>>> memoCache_;
};

} // namespace

// ---------------------------------------------------------------- Document

struct Document::Impl {
    Report* report = nullptr;
    // One entry per page, so its size is the page count.
    std::vector<PageStart> starts;
    // Kept after generate(), because pages are laid out again each time they are asked for.
    std::unique_ptr<Layouter> layouter;
    QSizeF size;
    bool landscape = false;
    QString title;
};

Document::Document()
    : d(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as its unique_ptr needs for destruction and moving.
// A document that was moved from has no Impl and must not be asked for anything.
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

int Document::pageCount() const {
    return int(d->starts.size());
}

QSizeF Document::pageSize() const {
    return d->size;
}

bool Document::landscape() const {
    return d->landscape;
}

QString Document::title() const {
    return d->title;
}

// The index is 0-based while the printed number is 1-based; an index outside the document gives an
// empty page. Although const, the call uses the layouter's working state, so calls on one document
// must not overlap.
Page Document::page(int index) const {
    Page page;
    if (index < 0 || index >= pageCount() || !d->layouter)
        return page;
    d->layouter->layoutPage(d->starts[size_t(index)], index + 1, &page);
    return page;
}

// ---------------------------------------------------------------- Report

Element textElement(const QString& name, const QString& text, const QRectF& rect, double points, bool bold,
                    bool italic, Qt::Alignment alignment) {
    Element e;
    e.name = name;
    e.text = text;
    e.rect = rect;
    e.font.size = points;
    e.font.bold = bold;
    e.font.italic = italic;
    e.alignment = alignment;
    return e;
}

Element ruleElement(const QString& name, double y, double width) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Line;
    // The height of 0 makes renderPage() draw the rule horizontally.
    e.rect = QRectF(0, y, width, 0);
    return e;
}

Element imageElement(const QString& name, const QRectF& rect) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Image;
    e.rect = rect;
    return e;
}

Report::Report() = default;
Report::~Report() = default;

std::vector<Band*> Report::bands() {
    return {&pageHeader, &columnHeader, &groupHeader, &detail, &groupFooter, &pageFooter};
}

// Searches the bands in the order of bands(), so for a duplicate name the element in the earlier
// band is returned.
Element* Report::find(const QString& elementName) {
    for (Band* band : bands())
        if (Element* e = band->find(elementName))
            return e;
    return nullptr;
}

Document Report::generate() {
    // The callback may change the report, so it has to run before the size, the title and the
    // fields are read.
    if (beforePrint)
        beforePrint(*this);
    Document doc;
    doc.d->report = this;
    doc.d->size = page.size();
    doc.d->landscape = page.landscape;
    doc.d->title = title;
    doc.d->layouter = std::make_unique<Layouter>(*this);
    Layouter& layouter = *doc.d->layouter;
    PageStart at;
    // The body runs before the condition is checked, so a report without rows still has one page.
    do {
        doc.d->starts.push_back(at);
        const PageStart next = layouter.layoutPage(at, int(doc.d->starts.size()), nullptr);
        // A report without rows also leaves here: its only page ends where it started.
        if (next.row == at.row && next.memoLine == at.memoLine)
            break; // nothing fits at all: stop rather than loop
        if (onPage && !onPage(int(doc.d->starts.size())))
            core::abort();
        at = next;
    } while (at.row < layouter.rows());
    return doc;
}

// ---------------------------------------------------------------- output

double textWidth(const QString& text, const Font& font) {
    // Uses the same font as renderPage() and returns millimetres, so the result can be compared
    // with an element's width.
    return QFontMetricsF(sharedFonts().font(font)).horizontalAdvance(text) / kDotsPerMm;
}

void renderPage(QPainter& painter, const Page& page, double dpiX, double dpiY) {
    painter.save();
    // One painter unit becomes a layout dot: at 96 dpi the factor is 0.08, and a width of 210 mm
    // is about 9921 dots or 794 pixels.
    painter.scale(dpiX / kDotsPerInch, dpiY / kDotsPerInch);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    auto dots = [](const QRectF& r) {
        return QRectF(r.left() * kDotsPerMm, r.top() * kDotsPerMm, r.width() * kDotsPerMm,
                      r.height() * kDotsPerMm);
    };
    // The font and text colour last set on the painter, to skip needless changes. A null font or
    // invalid colour means that the next text has to set its own.
    const QFont* font = nullptr;
    QColor color;
    for (const auto& item : page.items) {
        const QRectF r = dots(item.rect);
        switch (item.kind) {
        case PageItem::Text: {
            if (item.text.isEmpty())
                break;
            const QFont& wanted = sharedFonts().font(item.font);
            const QColor pen = item.color.isValid() ? item.color : QColor(Qt::black);
            if (pen != color) {
                painter.setPen(pen);
                color = pen;
            }
            // A text wider than its box is drawn smaller, whole: drawText would clip it at the box
            // (on the left when it is right-aligned).
            const double width = QFontMetricsF(wanted).horizontalAdvance(item.text);
            if (width > r.width() && r.width() > 0) {
                QFont smaller(wanted);
                // A font of 167 with a text 2000 dots wide in a box of 1500 becomes 167 * 0.75 *
                // 0.97, rounded down to 121.
                smaller.setPixelSize(
                    std::max(1, int(std::floor(wanted.pixelSize() * r.width() / width * kFitMargin))));
                painter.setFont(smaller);
                // The painter now holds the reduced font, so even a text in the same font as
                // before must set it again.
                font = nullptr;
            } else if (&wanted != font) {
                painter.setFont(wanted);
                font = &wanted;
            }
            painter.drawText(r, int(item.alignment) | Qt::TextSingleLine, item.text);
            break;
        }
        case PageItem::Line: {
            QPen pen(item.color.isValid() ? item.color : QColor(Qt::black));
            // At least one dot: a pen of width 0 would be drawn one device pixel wide whatever the
            // scale.
            pen.setWidthF(std::max(1.0, item.lineWidth * kDotsPerMm));
            painter.setPen(pen);
            // The line replaced the pen, so the remembered text colour no longer holds.
            color = QColor();
            if (r.width() >= r.height())
                painter.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
            else
                painter.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
            break;
        }
        case PageItem::Box:
            // fillRect() leaves the pen alone, so the remembered text colour stays valid here.
            if (item.fill.isValid())
                painter.fillRect(r, item.fill);
            break;
        case PageItem::Image:
            if (item.image)
                painter.drawImage(r, *item.image);
            break;
        }
    }
    painter.restore();
}

namespace {

// The margins are zero because the items' positions already include the report's own.
QPageLayout layoutOf(const Document& document) {
    return QPageLayout(QPageSize(QPageSize::A4),
                       document.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

namespace {

[[noreturn]] void notWritten(const QString& path, const QString& cause) {
    throw core::Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                          .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), cause));
}

} // namespace

void writePdf(const Document& document, const QString& path) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        notWritten(path, file.errorString());
    {
        // The writer lives in this inner block so that it is finished and destroyed before the
        // file is committed.
        QPdfWriter writer(&file);
        // Set to the layout's own resolution, so renderPage() draws at a scale of 1.
        writer.setResolution(int(kDotsPerInch));
        writer.setTitle(document.title());
        writer.setCreator(QStringLiteral("Vorna"));
        writer.setPageLayout(layoutOf(document));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            throw core::Error(QStringLiteral("Não foi possível gerar o PDF."));
        }
        for (int i = 0; i < document.pageCount(); ++i) {
            // begin() has already opened the first page; a call before it would put a blank page
            // in front.
            if (i > 0)
                writer.newPage();
            renderPage(painter, document.page(i), kDotsPerInch, kDotsPerInch);
        }
        painter.end();
    }
    // Write errors that occurred along the way also surface here, as commit() fails after them.
    if (!file.commit())
        notWritten(path, file.errorString());
}

// Page numbers are 1-based, and 0 leaves that end open. With 5 pages, 0 and 0 print 1 to 5, while
// 2 and 9 print 2 to 5.
void print(const Document& document, QPrinter& printer, int from, int to) {
    const int count = document.pageCount();
    const int first = from > 0 ? std::min(from, count) : 1;
    const int last = to > 0 ? std::min(to, count) : count;
    // Puts the origin at the corner of the paper instead of the printable area, as the items are
    // placed from the paper's edge.
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(document));
    if (printer.docName().isEmpty())
        printer.setDocName(document.title());
    QPainter painter;
    if (!painter.begin(&printer))
        throw core::Error(QStringLiteral("Não foi possível iniciar a impressão."));
    const double dpi = printer.resolution();
    for (int i = first; i <= last; ++i) {
        if (i > first)
            printer.newPage();
        renderPage(painter, document.page(i - 1), dpi, dpi);
    }
    // Ended explicitly because the painter's destructor could not report a failure.
    if (!painter.end())
        throw core::Error(QStringLiteral("A impressão não foi concluída."));
}

} // namespace report
