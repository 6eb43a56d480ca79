#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

namespace db {
class Query;
}

// A small banded report engine. Layout units are millimetres; pagination is computed once, in
// device-independent units, so a page breaks at the same row on screen, in a PDF and on paper.
namespace report {

// Pixels of the classic 96-dpi layouts, in millimetres.
constexpr double px(double pixels) {
    return pixels * 25.4 / 96.0;
}

struct Font {
    QString family = QStringLiteral("Arial");
    double size = 8; // points
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
};

enum class ElementKind {
    Text,       // static text
    Field,      // a field of the current row, through a number/date picture when given
    Memo,       // a field of the current row, word-wrapped; the band grows and may continue on the next page
    DateTime,   // the print date and time
    PageNumber, // the page number
    Image,      // a picture stretched to the element
    Line,       // a rule: horizontal when wider than tall, vertical otherwise
    Box,        // a filled rectangle
};

struct Element {
    QString name;
    ElementKind kind = ElementKind::Text;
    QRectF rect;     // within the band, x from the left margin
    QString text;    // the static text, or the field's name for Field and Memo
    QString picture; // number or date picture (Field, DateTime)
    Font font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool suppressRepeated = false; // prints only when its text changes (reset by page and group)
    bool visible = true;
    QImage image;
    double lineWidth = 0.2; // mm (Line, Box border)
    QColor color = Qt::black;
    QColor fill; // Box
    int tag = 0; // free for the screens
};

// A static text of the given font size, a horizontal rule across a band at y, and an image
// (a logo) whose picture is set when the report runs.
Element textElement(const QString& name, const QString& text, const QRectF& rect, double points,
                    bool bold = false, bool italic = false,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
Element ruleElement(const QString& name, double y, double width);
Element imageElement(const QString& name, const QRectF& rect);

struct Band {
    explicit Band(QString bandName = {})
        : name(std::move(bandName)) {}

    QString name;
    double height = 0;
    QColor fill; // invalid: transparent
    bool visible = true;
    bool topLine = false; // a rule along its top edge
    std::vector<Element> elements;

    Element& add(Element element);
    Element* find(const QString& elementName);
    bool remove(const QString& elementName);
    // Right edge of the rightmost visible element (0 when empty).
    double contentRight() const;
};

// Rows of a report, read by index (printing never moves a dataset's current row).
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    // -1 when there is no such field.
    virtual int fieldIndex(const QString& name) const = 0;
    virtual QVariant value(int row, int field) const = 0;
    // The value as the dataset shows it (display format applied).
    virtual QString text(int row, int field) const = 0;
};

class QueryDataSource : public DataSource {
public:
    explicit QueryDataSource(const db::Query& query)
        : query_(query) {}
    int rowCount() const override;
    int fieldIndex(const QString& name) const override;
    QVariant value(int row, int field) const override;
    QString text(int row, int field) const override;

private:
    const db::Query& query_;
};

struct PageSetup {
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10}; // left, top, right, bottom
    // A4 in millimetres, turned when landscape.
    QSizeF size() const { return landscape ? QSizeF(297, 210) : QSizeF(210, 297); }
    double printableWidth() const { return size().width() - margins.left() - margins.right(); }
};

// What one page holds: every text, rule, fill and picture at its place, in millimetres.
struct PageItem {
    enum Kind { Text, Line, Box, Image };
    Kind kind = Text;
    QString band;
    QRectF rect;
    QString text;
    Font font;
    Qt::Alignment alignment;
    QColor color;
    QColor fill;
    double lineWidth = 0;
    const QImage* image = nullptr;
};

struct Page {
    int number = 0;
    QSizeF size;
    std::vector<PageItem> items;
    // One line per band printed, top to bottom: "band | text | text ...".
    QString dump() const;
};

class Report;

// A generated report: where each page starts. Pages are laid out again on demand, from the same
// starting points, so memory grows with the pages and not with the texts.
class Document {
public:
    Document();
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    int pageCount() const;
    QSizeF pageSize() const;
    bool landscape() const;
    QString title() const;
    Page page(int index) const; // 0-based

private:
    friend class Report;
    struct Impl;
    std::unique_ptr<Impl> d;
};

class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    QString title = QStringLiteral("Relatório");
    PageSetup page;
    Band pageHeader{QStringLiteral("pageHeader")};
    Band columnHeader{QStringLiteral("columnHeader")};
    Band groupHeader{QStringLiteral("groupHeader")};
    Band detail{QStringLiteral("detail")};
    Band groupFooter{QStringLiteral("groupFooter")};
    Band pageFooter{QStringLiteral("pageFooter")};
    // A change of this field's value starts a group (empty: no groups).
    QString groupField;
    // The date and time printed by DateTime elements (the caller reads the server's clock). A
    // document keeps the one it was generated with.
    QDateTime printedAt;
    // Called at the start of every generation, before anything is laid out.
    std::function<void(Report&)> beforePrint;
    // Called after each page is laid out, with the pages laid out so far; false stops the
    // generation, which then throws core::Abort.
    std::function<bool(int pages)> onPage;

    // The rows (not owned; none: an empty report).
    void setData(const DataSource* data) { data_ = data; }
    const DataSource* data() const { return data_; }

    Element* find(const QString& elementName);
    std::vector<Band*> bands();

    // Runs beforePrint and paginates. The report and its data must outlive the document.
    Document generate();

private:
    const DataSource* data_ = nullptr;
};

// Draws a page on a device of the given resolution (dots per inch), from the device's top-left.
void renderPage(QPainter& painter, const Page& page, double dpiX, double dpiY);

// Writes every page to a PDF file: a temporary file beside it, renamed when complete.
// Throws core::Error naming the file and the cause; a failed write leaves no file behind.
void writePdf(const Document& document, const QString& path);

// Prints pages [from, to] (1-based, 0 for all) on a set-up printer.
void print(const Document& document, QPrinter& printer, int from = 0, int to = 0);

// Width of a text in millimetres, as the layout measures it.
double textWidth(const QString& text, const Font& font);

} // namespace report
