#pragma once

#include "platform/report/Report.h"

#include <QAbstractScrollArea>
#include <QPixmap>

namespace report {

// Shows one page of a document at a time on a shadowed background, with scroll bars.
class PageViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Zoom { PageWidth, WholePage, Percent };

    explicit PageViewer(QWidget* parent = nullptr);

    // Not owned; nullptr clears the viewer.
    void setDocument(const Document* document);
    const Document* document() const { return document_; }
    int pageCount() const { return document_ ? document_->pageCount() : 0; }

    // 1-based; clamped to the pages there are.
    int page() const { return page_; }
    void setPage(int page);

    void setZoom(Zoom zoom, int percent = 100);
    Zoom zoom() const { return zoom_; }
    // Screen pixels per millimetre at the current zoom.
    double scale() const;

    QString status() const { return status_; }
    void setStatus(const QString& status);

    // Scrolling in the scroll bars' own steps.
    void scrollVertically(int steps);
    void scrollHorizontally(int steps);
    void scrollToTop();
    void scrollToBottom();
    bool atTop() const;
    bool atBottom() const;

    static constexpr int kDeadSpace = 30;

signals:
    void pageChanged(int page);
    void statusChanged(const QString& status);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateScrollBars();
    QSize pagePixels() const;

    const Document* document_ = nullptr;
    int page_ = 0;
    Zoom zoom_ = Zoom::PageWidth;
    int percent_ = 100;
    QString status_;
    QPixmap cache_;
    int cachePage_ = 0;
};

} // namespace report
