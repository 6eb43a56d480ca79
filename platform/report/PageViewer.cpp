/*
 * Shows one page of a document in a scrollable viewport and repaints it from a cached pixmap. The
 * setters change state, and those that affect the page's size also reset the scroll ranges before
 * asking for a repaint. scale() turns the zoom into pixels per millimetre; pagePixels() builds on
 * it, and both the scroll ranges and paintEvent() use that size, so they agree. The page is
 * rendered again only when the cache is empty or belongs to another page or size.
 */
#include "platform/report/PageViewer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace report {

PageViewer::PageViewer(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("PageViewer"));
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Window);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    viewport()->setPalette(pal);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    // paintEvent() works out the page's position from the scroll bar values, so a new value needs
    // nothing more than a repaint.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

void PageViewer::setDocument(const Document* document) {
    document_ = document;
    cache_ = QPixmap();
    cachePage_ = 0;
    // Zero makes setPage(1) see a change and repaint, even if the previous document also stood at
    // page 1.
    page_ = 0;
    setPage(1);
    updateScrollBars();
    viewport()->update();
}

void PageViewer::setPage(int page) {
    const int count = pageCount();
    // With 5 pages, 9 becomes 5 and 0 becomes 1. Without pages the result is 0, which paintEvent()
    // takes as nothing to draw; clamp() must not run then, as its upper limit would lie below the
    // lower.
    const int target = count ? std::clamp(page, 1, count) : 0;
    if (target != page_) {
        page_ = target;
        viewport()->update();
    }
    setStatus(count ? tr("Página %1 de %2").arg(page_).arg(count) : QString());
    // Emitted even if the page stayed the same, so a slot that calls setPage() unconditionally
    // would recurse.
    emit pageChanged(page_);
}

void PageViewer::setZoom(Zoom zoom, int percent) {
    zoom_ = zoom;
    percent_ = percent;
    cache_ = QPixmap();
    updateScrollBars();
    viewport()->update();
}

double PageViewer::scale() const {
    const QSizeF size = document_ ? document_->pageSize() : QSizeF(210, 297);
    const double dpmm = logicalDpiX() / 25.4;
    // The lower limit of 50 keeps the scale positive in a very small viewport.
    const double w = std::max(50, viewport()->width() - 2 * kDeadSpace);
    const double h = std::max(50, viewport()->height() - 2 * kDeadSpace);
    switch (zoom_) {
    case Zoom::PageWidth:
        return w / size.width();
    case Zoom::WholePage:
        return std::min(w / size.width(), h / size.height());
    case Zoom::Percent:
        break;
    }
    return dpmm * percent_ / 100.0;
}

void PageViewer::setStatus(const QString& status) {
    if (status == status_)
        return;
    status_ = status;
    emit statusChanged(status_);
}

QSize PageViewer::pagePixels() const {
    const QSizeF size = document_ ? document_->pageSize() : QSizeF(210, 297);
    return QSize(int(size.width() * scale()), int(size.height() * scale()));
}

void PageViewer::updateScrollBars() {
    const QSize page = pagePixels();
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setPageStep(view.width());
    // A page 1000 pixels high in a view of 600 scrolls from 0 to 460: 1000 + 2 * 30 - 600.
    verticalScrollBar()->setRange(0, std::max(0, page.height() + 2 * kDeadSpace - view.height()));
    horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * kDeadSpace - view.width()));
}

void PageViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A percent zoom does not depend on the viewport's size, so its cached page stays usable.
    if (zoom_ != Zoom::Percent)
        cache_ = QPixmap();
    updateScrollBars();
}

void PageViewer::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    if (!document_ || page_ < 1)
        return;
    const QSize size = pagePixels();
    if (cache_.isNull() || cachePage_ != page_ || cache_.size() != size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter ip(&image);
        // Pixels per millimetre become the dots per inch that renderPage() expects.
        const double dpi = scale() * 25.4;
        renderPage(ip, document_->page(page_ - 1), dpi, dpi);
        ip.end();
        cache_ = QPixmap::fromImage(image);
        cachePage_ = page_;
    }
    // Centres a narrow page: 800 pixels in a viewport of 1000 start at 100. A wider one starts at
    // the dead space, less the scroll offset.
    const int x =
        std::max(kDeadSpace, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
    const int y = kDeadSpace - verticalScrollBar()->value();
    p.fillRect(QRect(x + 4, y + 4, size.width(), size.height()), QColor(64, 64, 64));
    p.drawPixmap(x, y, cache_);
}

void PageViewer::scrollVertically(int steps) {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + steps * bar->singleStep());
}

void PageViewer::scrollHorizontally(int steps) {
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() + steps * bar->singleStep());
}

void PageViewer::scrollToTop() {
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void PageViewer::scrollToBottom() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool PageViewer::atTop() const {
    return verticalScrollBar()->value() <= verticalScrollBar()->minimum();
}

bool PageViewer::atBottom() const {
    // When the whole page fits, the range is empty and both atTop() and atBottom() are true.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

} // namespace report
