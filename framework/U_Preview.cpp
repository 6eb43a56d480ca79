/*
 * Shows a report on screen, page by page, and prints or exports it. Execute lends the report to
 * the dialog and runs it modally; the page box NumEdit1 takes the focus on show, and that focus
 * event starts the generation, once per showing. The finished pages are kept in document_, which
 * the viewer points to and printing reuses. NumEdit1 also receives the keyboard for the whole
 * window, through eventFilter, so the buttons and the viewer refuse the focus. Errors met while
 * generating are stored and raised by Execute after the dialog has closed.
 */
#include "framework/U_Preview.h"

#include "framework/C_Print_Form5.h"
#include "platform/core/Errors.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>

namespace framework {

// A QPointer turns null by itself when the form it points to is destroyed.
QPointer<TF_Preview> F_Preview;

namespace {

struct ZoomItem {
    const char* text;
    const char* es;
    const char* en;
    report::PageViewer::Zoom zoom;
    int percent;
};

// The order matters: the combo box is filled from this table and its index is used to look the row
// up again, and FormShow selects the first row.
const ZoomItem zoomItems[] = {
    {"Largura da Página", "Ancho de Página", "Page Width", report::PageViewer::Zoom::PageWidth, 100},
    {"Página Inteira", "Página Entera", "Whole Page", report::PageViewer::Zoom::WholePage, 100},
    {"Tamanho Normal", "Tamaño Normal", "Normal Size", report::PageViewer::Zoom::Percent, 100},
    {"10%", "", "", report::PageViewer::Zoom::Percent, 10},
    {"25%", "", "", report::PageViewer::Zoom::Percent, 25},
    {"50%", "", "", report::PageViewer::Zoom::Percent, 50},
    {"75%", "", "", report::PageViewer::Zoom::Percent, 75},
    {"100%", "", "", report::PageViewer::Zoom::Percent, 100},
    {"150%", "", "", report::PageViewer::Zoom::Percent, 150},
};

// Reads the literals as UTF-8, which the accented captions need.
ui::Caption cap(const char* pt, const char* es, const char* en) {
    return ui::Caption{QString::fromUtf8(pt), QString::fromUtf8(es), QString::fromUtf8(en)};
}

// Scroll steps for Page Up and Page Down; the arrow keys move by one.
constexpr int kPageScrollSteps = 10;

} // namespace

TF_Preview::TF_Preview(QWidget* parent)
    : TF_Global_Form5(parent) {
    setObjectName(QStringLiteral("F_Preview"));
    ui::bindWindowTitle(this, cap("Visualização", "Vista Previa", "Preview"));
    sizeToScreen();
    setWindowState(Qt::WindowMaximized);
    setSizeGripEnabled(true);

    B_Sair = addToolButton(QStringLiteral("B_Sair"), cap("&Sair", "&Salir", "E&xit"),
                           QStringLiteral("Fechar a janela"));
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), cap("&Imprime", "&Imprime", "&Print"),
                              QStringLiteral("Imprimir o relatório"));
    B_Exportar = addToolButton(QStringLiteral("B_Exportar"), cap("E&xportar", "E&xportar", "E&xport"),
                               QStringLiteral("Exportar o relatório para planilha ou PDF"));
    // Stays hidden until setExportacao supplies a query.
    B_Exportar->hide();
    ui::bindToolTip(B_Sair, cap("Fechar a janela", "Cerrar la ventana", "Close the window"));
    ui::bindToolTip(B_Imprime, cap("Imprimir o relatório", "Imprimir el informe", "Print the report"));
    ui::bindToolTip(B_Exportar,
                    cap("Exportar o relatório para planilha ou PDF", "Exportar el informe a planilla o PDF",
                        "Export the report to a workbook or PDF"));

    auto* paging = new QGroupBox(ToolBar1);
    ui::bindText(paging, cap("Paginação", "Paginación", "Pages"));
    auto* pagingLayout = new QHBoxLayout(paging);
    pagingLayout->setContentsMargins(4, 0, 4, 0);
    auto navButton = [&](const QString& name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(paging);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        // A click on a paging button must not take the focus from NumEdit1, or the page keys would
        // stop working.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    SpeedButton3 =
        navButton(QStringLiteral("SpeedButton3"), QStringLiteral("|<"), QStringLiteral("Primeira página"));
    SpeedButton4 =
        navButton(QStringLiteral("SpeedButton4"), QStringLiteral("<"), QStringLiteral("Página anterior"));
    ui::bindToolTip(SpeedButton3, cap("Primeira página", "Primera página", "First page"));
    ui::bindToolTip(SpeedButton4, cap("Página anterior", "Página anterior", "Previous page"));
    NumEdit1 = new QLineEdit(QStringLiteral("1"), paging);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setAlignment(Qt::AlignCenter);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    // Admits only whole numbers of up to six digits; the real page count is not known yet at this
    // point.
    NumEdit1->setValidator(new QIntValidator(0, 999999, NumEdit1));
    NumEdit1->setFixedWidth(60);
    SpeedButton5 =
        navButton(QStringLiteral("SpeedButton5"), QStringLiteral(">"), QStringLiteral("Próxima página"));
    SpeedButton6 =
        navButton(QStringLiteral("SpeedButton6"), QStringLiteral(">|"), QStringLiteral("Última página"));
    ui::bindToolTip(SpeedButton5, cap("Próxima página", "Página siguiente", "Next page"));
    ui::bindToolTip(SpeedButton6, cap("Última página", "Última página", "Last page"));
    ui::bindToolTip(NumEdit1, cap("Ir para a página ...", "Ir a la página ...", "Go to page ..."));
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton3), static_cast<QWidget*>(SpeedButton4),
                       static_cast<QWidget*>(NumEdit1), static_cast<QWidget*>(SpeedButton5),
                       static_cast<QWidget*>(SpeedButton6)})
        pagingLayout->addWidget(w);
    // Inserted before the layout's last item, as is the zoom group below, so paging comes first
    // and zoom second.
    toolBarLayout_->insertWidget(toolBarLayout_->count() - 1, paging);

    auto* zoom = new QGroupBox(QStringLiteral("Zoom"), ToolBar1);
    auto* zoomLayout = new QHBoxLayout(zoom);
    zoomLayout->setContentsMargins(4, 0, 4, 0);
    AdrockComboBox1 = new QComboBox(zoom);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    for (const auto& item : zoomItems)
        AdrockComboBox1->addItem(QString::fromUtf8(item.text));
    // Each entry is bound on its own so that its text follows the language. The lambda copies the
    // combo pointer and the index, because both must still be valid after the loop.
    for (int i = 0; i < int(std::size(zoomItems)); ++i)
        ui::bindCaption(AdrockComboBox1, cap(zoomItems[i].text, zoomItems[i].es, zoomItems[i].en),
                        [combo = AdrockComboBox1, i](const QString& text) { combo->setItemText(i, text); });
    zoomLayout->addWidget(AdrockComboBox1);
    toolBarLayout_->insertWidget(toolBarLayout_->count() - 1, zoom);
    Panel_ToolBar->setMinimumHeight(52);

    ppViewer1 = new report::PageViewer(ClientArea);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setFocusPolicy(Qt::NoFocus);
    ClientLayout->addWidget(ppViewer1, 1);
    auto* Panel1 = new QWidget(ClientArea);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* statusLayout = new QHBoxLayout(Panel1);
    statusLayout->setContentsMargins(4, 2, 4, 2);
    L_Status = new QLabel(QStringLiteral("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    statusLayout->addWidget(L_Status, 1);
    ClientLayout->addWidget(Panel1);

    // The form's existing context menu is reused under a second name, and the entries below are
    // added to it.
    PopupMenu1 = contextMenu_;
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Imprime1 = addMenuItem(QStringLiteral("Imprime1"), cap("Imprime", "Imprime", "Print"),
                           QKeySequence(Qt::CTRL | Qt::Key_P));
    Irparapgina1 = addMenuItem(QStringLiteral("Irparapgina1"),
                               cap("Ir para página ...", "Ir a la página ...", "Go to page ..."),
                               QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 =
        addMenuItem(QStringLiteral("Zoom1"), cap("Zoom", "Zoom", "Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    Sair1 = addMenuItem(QStringLiteral("Sair1"), cap("Sair", "Salir", "Exit"), QKeySequence(Qt::Key_Escape));

    // From here on the focus and key events of the page box pass through eventFilter, which also
    // starts the generation.
    NumEdit1->installEventFilter(this);
    ui::onClicked(B_Sair, this, [this] { B_SairClick(); });
    ui::onClicked(B_Imprime, this, [this] { B_ImprimeClick(); });
    ui::onClicked(B_Exportar, this, [this] { B_ExportarClick(); });
    ui::onClicked(SpeedButton3, this, [this] { SpeedButton3Click(); });
    ui::onClicked(SpeedButton4, this, [this] { SpeedButton4Click(); });
    ui::onClicked(SpeedButton5, this, [this] { SpeedButton5Click(); });
    ui::onClicked(SpeedButton6, this, [this] { SpeedButton6Click(); });
    ui::onTriggered(Imprime1, this, [this] { Imprime1Click(); });
    ui::onTriggered(Irparapgina1, this, [this] { Irparapgina1Click(); });
    ui::onTriggered(Zoom1, this, [this] { Zoom1Click(); });
    ui::onTriggered(Sair1, this, [this] { Sair1Click(); });
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so FormShow
    // can reset the box without running the handler.
    ui::connectGuarded(AdrockComboBox1, &QComboBox::activated, this, [this] { AdrockComboBox1Change(); });
    ui::connectGuarded(ppViewer1, &report::PageViewer::pageChanged, this, [this] { ppViewer1PageChange(); });
    ui::connectGuarded(ppViewer1, &report::PageViewer::statusChanged, this,
                       [this] { ppViewer1StatusChange(); });
    // The status line is composed text, not a bound caption, so it has to be rebuilt when the
    // language changes.
    ui::connectGuarded(&ui::mainLanguageDispatcher(), &ui::LanguageDispatcher::languageChanged, this,
                       [this] { ppViewer1StatusChange(); });
    setFocusProxy(NumEdit1);
}

// The report is borrowed: it must live until this returns, and report_ is null outside the call.
// The viewer lets go of the document before the error is raised, and exchange empties error_ so
// that it is raised once.
void TF_Preview::Execute(report::Report& report) {
    report_ = &report;
    error_ = nullptr;
    ui::execModal(*this);
    ppViewer1->setDocument(nullptr);
    report_ = nullptr;
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

// Call it before Execute. A null query hides the export button again, and any field list from an
// earlier call is dropped.
void TF_Preview::setExportacao(db::Query* registros, int colunas) {
    exportRows_ = registros;
    exportColumns_ = colunas;
    exportFields_.clear();
    B_Exportar->setVisible(registros != nullptr);
}

void TF_Preview::setExportacao(db::Query* registros, std::vector<xlsx::Column> campos) {
    // Has to come first, because the other overload clears exportFields_. The column count of 0
    // sets no limit, leaving the choice to the field list.
    setExportacao(registros, 0);
    exportFields_ = std::move(campos);
}

void TF_Preview::FormShow() {
    // Each showing generates the report afresh, even when the same dialog is used again.
    Executed = false;
    {
        const QSignalBlocker block(AdrockComboBox1);
        AdrockComboBox1->setCurrentIndex(0);
    }
    NumEdit1->setFocus();
    // Where the window system gives no focus (no active window), the report is still generated.
    QTimer::singleShot(0, this, [this] {
        // Runs once control is back in the event loop. If the focus event has arrived by then,
        // Executed is already true and nothing is generated twice.
        if (!Executed && isVisible())
            ui::dispatch([this] { NumEdit1Enter(); });
    });
}

// Called on every focus gain, by the timer in FormShow and by B_ImprimeClick; the first call of a
// showing does the work and the rest return at once.
void TF_Preview::NumEdit1Enter() {
    if (Executed || !report_)
        return;
    // Set before generating, not after: processEvents below can deliver another focus event, which
    // would otherwise start a second generation inside the first.
    Executed = true;
    ++generations_;
    try {
        const WaitCursor wait;
        const ui::Caption gerando =
            cap("Gerando o relatório...", "Generando el informe...", "Generating the report...");
        ppViewer1->setStatus(ui::mainLanguageDispatcher().text(gerando));
        // A long report: the pages laid out so far, and the screen answers (closing it stops).
        QElapsedTimer relogio;
        relogio.start();
        // Puts the report's own onPage callback back on every way out, exceptions included. The
        // callback installed below refers to the local timer and must not survive this block.
        struct Acompanha {
            report::Report& report;
            std::function<bool(int)> anterior;
            ~Acompanha() { report.onPage = std::move(anterior); }
        } acompanha{*report_, report_->onPage};
        report_->onPage = [this, &relogio](int paginas) {
            // Limits the updates to about one per 150 ms. At 40 ms a page, pages 1 to 3 return
            // here at 40, 80 and 120 ms, and page 4, at 160 ms, refreshes the status and restarts
            // the timer.
            if (relogio.elapsed() < 150)
                return true;
            relogio.restart();
            ppViewer1->setStatus(
                ui::mainLanguageDispatcher()
                    .text(cap("Gerando o relatório... página %1", "Generando el informe... página %1",
                              "Generating the report... page %1"))
                    .arg(paginas));
            // Lets the window repaint and a close request through. If the user closed it,
            // isVisible is now false, and that answer stops the generation.
            QApplication::processEvents();
            return isVisible();
        };
        // Kept in a member because the viewer is given its address and printing needs the same
        // pages later.
        document_ = report_->generate();
        ppViewer1->setDocument(&document_);
    } catch (const core::Abort&) {
        // Closed while the pages were laid out (or the report gave up): nothing to show.
        ppViewer1->setDocument(nullptr);
        document_ = report::Document();
        // A window the user has already closed needs no second close. Otherwise the close is
        // queued, so that this handler finishes before the dialog ends.
        if (isVisible())
            QMetaObject::invokeMethod(
                this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
    } catch (...) {
        // The screen closes and Execute raises the error.
        error_ = std::current_exception();
        ppViewer1->setDocument(nullptr);
        QMetaObject::invokeMethod(
            this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
    }
}

// Leaving the box counts as confirming the number, just like Enter.
void TF_Preview::NumEdit1Exit() {
    goToTypedPage();
}

// Does nothing while there is no document, so leaving the box during generation is harmless. An
// empty box converts to 0. The number is written back afterwards, so the box shows the page the
// viewer really settled on.
void TF_Preview::goToTypedPage() {
    if (!ppViewer1->document())
        return;
    ppViewer1->setPage(NumEdit1->text().toInt());
    showPageNumber();
}

void TF_Preview::showPageNumber() {
    // The box never shows less than 1, even when the viewer has no page yet.
    NumEdit1->setText(QString::number(std::max(1, ppViewer1->page())));
}

// Returns true for the keys it uses, and eventFilter then withholds them from the text box.
// Digits, Backspace and the like return false and edit the number as usual.
bool TF_Preview::NumEdit1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // True for Ctrl alone; the keypad bit is ignored, so Ctrl+Home on the numeric keypad works
    // too.
    const bool ctrl = (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
    report::PageViewer& v = *ppViewer1;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        goToTypedPage();
        return true;
    case Qt::Key_PageUp:
        // Scrolls within the page first and changes page only at its top. From the top of page 3
        // it goes to the bottom of page 2, so reading backwards continues without a gap.
        if (!v.atTop())
            v.scrollVertically(-kPageScrollSteps);
        else if (v.page() > 1) {
            v.setPage(v.page() - 1);
            v.scrollToBottom();
        } else {
            // The first page stays, shown from its top (as Page Down ends on the last page).
            v.setPage(1);
            v.scrollToTop();
        }
        return true;
    case Qt::Key_PageDown:
        // Mirror of Page Up: a page is read to its bottom before the next one opens at its top.
        if (!v.atBottom())
            v.scrollVertically(kPageScrollSteps);
        else {
            v.setPage(v.page() + 1);
            v.scrollToTop();
        }
        return true;
    case Qt::Key_Home:
        // Ctrl+Home goes to the first page, plain Home to the top of the current one; End works
        // the same way towards the end.
        if (ctrl)
            v.setPage(1);
        else
            v.scrollToTop();
        return true;
    case Qt::Key_End:
        if (ctrl)
            v.setPage(v.pageCount());
        else
            v.scrollToBottom();
        return true;
    case Qt::Key_Up:
        v.scrollVertically(-1);
        return true;
    case Qt::Key_Down:
        v.scrollVertically(1);
        return true;
    // Left and Right move the page sideways, so they do not move the cursor inside the number.
    case Qt::Key_Left:
        v.scrollHorizontally(-1);
        return true;
    case Qt::Key_Right:
        v.scrollHorizontally(1);
        return true;
    default:
        return false;
    }
}

// Returning true swallows the event. Focus events are only observed and go on to the box, which
// still needs them to show its cursor.
bool TF_Preview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == NumEdit1) {
        switch (event->type()) {
        case QEvent::FocusIn:
            ui::dispatch([this] { NumEdit1Enter(); });
            break;
        case QEvent::FocusOut:
            ui::dispatch([this] { NumEdit1Exit(); });
            break;
        case QEvent::ShortcutOverride: {
            // The form's menu shortcuts win over the text box's own (Ctrl+Z is not an undo here).
            auto* key = static_cast<QKeyEvent*>(event);
            // Built from key and modifiers together, so that it compares directly with the menu
            // actions' shortcuts.
            const QKeySequence seq(key->keyCombination());
            for (QAction* a : {Imprime1, Irparapgina1, Zoom1, Sair1})
                if (a->shortcut() == seq) {
                    // An accepted ShortcutOverride would send the key to the text box. Ignoring it
                    // and ending the filter here leaves it to the menu action.
                    event->ignore();
                    return true;
                }
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            bool handled = false;
            // The result comes back through the captured variable, since the lambda itself returns
            // nothing.
            ui::dispatch([&] { handled = NumEdit1KeyDown(key->key(), key->modifiers()); });
            if (handled)
                return true;
            break;
        }
        default:
            break;
        }
    }
    return TF_Global_Form5::eventFilter(watched, event);
}

// The focus goes back to the page box after a choice, so the page keys work again at once. That
// focus gain does not generate the report again, because Executed is set.
void TF_Preview::AdrockComboBox1Change() {
    const int i = AdrockComboBox1->currentIndex();
    if (i >= 0 && i < int(std::size(zoomItems)))
        ppViewer1->setZoom(zoomItems[i].zoom, zoomItems[i].percent);
    NumEdit1->setFocus();
}

// Keeps the number right whichever way the page changed, be it button, key or viewer.
void TF_Preview::ppViewer1PageChange() {
    showPageNumber();
}

// Without pages the line shows the viewer's own status, which is how the progress text set during
// generation becomes visible. With pages it shows the position, such as page 3 of 12.
void TF_Preview::ppViewer1StatusChange() {
    const int count = ppViewer1->pageCount();
    L_Status->setText(count ? ui::mainLanguageDispatcher()
                                  .text(cap("Página %1 de %2", "Página %1 de %2", "Page %1 of %2"))
                                  .arg(ppViewer1->page())
                                  .arg(count)
                            : ppViewer1->status());
}

// The four paging buttons only tell the viewer where to go; the box follows through pageChanged.
void TF_Preview::SpeedButton3Click() {
    ppViewer1->setPage(1);
}

void TF_Preview::SpeedButton4Click() {
    ppViewer1->setPage(ppViewer1->page() - 1);
}

void TF_Preview::SpeedButton5Click() {
    ppViewer1->setPage(ppViewer1->page() + 1);
}

void TF_Preview::SpeedButton6Click() {
    ppViewer1->setPage(ppViewer1->pageCount());
}

// Generates first if that has not happened yet. A click during generation finds no document in the
// viewer and returns; document_ alone would not tell, as it may still hold the pages of an earlier
// report.
void TF_Preview::B_ImprimeClick() {
    NumEdit1Enter();
    if (!ppViewer1->document() || document_.pageCount() == 0)
        return;
    // A new printer for each print, separate from the one a report screen keeps in impressora().
    QPrinter printer(QPrinter::HighResolution);
    ui::PrintCall call;
    // Offers the range that exists, 1 to 12 for a document of 12 pages; the chosen limits are read
    // back from call.
    call.minPage = 1;
    call.maxPage = document_.pageCount();
    if (!ui::printDialog(printer, call))
        return;
    // Created after the dialog is answered, so the wait cursor covers the printing alone.
    const WaitCursor wait;
    report::print(document_, printer, call.fromPage, call.toPage);
}

// report_ is set only while Execute runs, so there is nothing to export outside it.
void TF_Preview::B_ExportarClick() {
    if (!exportRows_ || !report_)
        return;
    // This report screen is never shown; it serves for its export routine and as parent of the
    // export dialog, which keeps that dialog above the preview.
    TF_Print_Form5 print(this);
    print.exportar_relatorio(exportRows_.data(), report_, exportColumns_, exportFields_);
}

void TF_Preview::Irparapgina1Click() {
    NumEdit1->setFocus();
    // With the old number selected, the first digit typed replaces it; Enter or leaving the box
    // then goes to the page.
    NumEdit1->selectAll();
}

// Taking the focus from the page box also applies a number typed there. A choice in the list hands
// the focus back.
void TF_Preview::Zoom1Click() {
    AdrockComboBox1->setFocus();
}

} // namespace framework
