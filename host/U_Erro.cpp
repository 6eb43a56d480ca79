/*
 * Turns an exception into a modal message that the database may reword, or into the accounting
 * inconsistency screen. Translate chooses the route by looking for a marker in the message text.
 * Both routes can end in the same dialog, where Memo1 holds the shown wording and sMensagemTecnica
 * the technical text for the clipboard. The accounting route also records rows in the database and
 * clears them again when it finishes.
 */
#include "host/U_Erro.h"

#include "platform/core/Errors.h"
#include "platform/core/Format.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// A QPointer, so it reads as null once the dialog has been destroyed.
QPointer<TF_Erro> F_Erro;

namespace {

// Characters shown; the whole text stays in the technical information.
constexpr qsizetype kShownChars = 4000;

// Runs one statement that returns no rows; a database error goes on to the caller.
void runBlock(const QString& sql) {
    db::Query q("Data_Base");
    q.setSql(sql);
    q.execSql();
}

} // namespace

TF_Erro::TF_Erro(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName("F_Erro");
    setWindowTitle("Mensagem");
    setFixedSize(479, 208);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Image2 = new QLabel(this);
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(40, 40));
    Image2->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    // Replaces the text box's standard menu with a signal, which is connected below to open
    // PopupMenu1 at the mouse position.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette memoPal = Memo1->palette();
    memoPal.setColor(QPalette::Text, QColor(0, 0, 128));
    memoPal.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(memoPal);

    SpeedButton1 = new QPushButton("&OK", this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setFlat(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    SpeedButton1->setStyleSheet("color: navy;");

    PopupMenu1 = new QMenu(this);
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QString::fromUtf8("Copiar informações técnicas"));
    Fechar1 = PopupMenu1->addAction("Fechar");
    // Both keys are listed because Qt treats the main Return key and the keypad Enter key as
    // different.
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Fechar1->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the dialog itself keeps its shortcuts working while the popup menu is
    // closed.
    addAction(Fechar1);

    auto* text = new QHBoxLayout;
    text->addWidget(Image2, 0, Qt::AlignTop);
    text->addWidget(Memo1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 24, 18, 12);
    layout->addLayout(text, 1);
    layout->addLayout(buttons);

    ui::onClicked(SpeedButton1, this, [this] { SpeedButton1Click(); });
    ui::onTriggered(Fechar1, this, [this] { SpeedButton1Click(); });
    ui::onTriggered(Copiarinformaestcnicas1, this, [this] { Copiarinformaestcnicas1Click(); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Memo1->mapToGlobal(pos)); });
}

void TF_Erro::paintEvent(QPaintEvent* event) {
    // Background: a light band across the top over white.
    QPainter p(this);
    QLinearGradient band(0, 0, 0, height());
    // With the fixed height of 208, the band fades to white at 0.12 of it, about 25 pixels down.
    band.setColorAt(0, QColor(222, 231, 247));
    band.setColorAt(0.12, Qt::white);
    p.fillRect(rect(), band);
    p.setPen(QColor(0, 0, 128));
    // A one-pixel outline extends one pixel beyond its rectangle to the right and bottom, so the
    // rectangle is shrunk by one to keep those edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QDialog::paintEvent(event);
}

// The marker is matched with its exact letter case. For other errors the technical text is stored
// before the dialog opens, and the call returns only after the user closes it.
void TF_Erro::Translate(const std::exception& e) {
    const QString mensagem = core::messageOf(e);
    if (!mensagem.contains("CTB_ONLINE")) {
        sMensagemTecnica = core::technicalTextOf(e);
        traduzMensagem(mensagem);
        ui::execModal(*this);
        return;
    }
    processaInconsistencia(mensagem);
}

// Asks the database for a friendlier text. A failed query or an empty answer falls back to the raw
// message, so a lost connection can't hide the original error.
void TF_Erro::traduzMensagem(const QString& mensagem) {
    QString texto;
    try {
        db::Query q("Data_Base", this);
        q.setSql("select vorna_pkg_erro.mensagem_erro(:1) mensagem");
        q.paramByName("1").setAsString(mensagem);
        q.open();
        texto = q.field("mensagem").asString();
    } catch (const std::exception&) {
        // Without the wording (no connection, say) the raw message is still shown.
        texto = mensagem;
    }
    if (texto.isEmpty())
        texto = mensagem;
    Memo1->setPlainText(core::readableText(texto, kShownChars, true));
}

// Records the inconsistencies, then shows them if a screen callback is set and rows exist;
// otherwise the usual error dialog appears. The callback is tested first, so without one the rows
// aren't counted.
void TF_Erro::processaInconsistencia(const QString& mensagem) {
    runBlock("CALL VORNA_FIS_PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia()");
    // The destructor does the cleanup on every exit after this point, including an exception from
    // the count or the screen. Its own errors are swallowed because an exception leaving a
    // destructor would end the program. The rows must outlive the screen, so the object stays in
    // scope until the function returns.
    struct Clear {
        ~Clear() {
            try {
                runBlock("CALL VORNA_FIS_PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia()");
                runBlock("DELETE FROM VORNA_FIS.INCONSISTENCIA_CONTABILIZACAO");
            } catch (...) {
            }
        }
    } clear;
    // With nothing recorded the user still learns why the work was not saved.
    if (!mostraInconsistencias || !temInconsistencias()) {
        // Only the message text reaches this method, so that text serves as the technical
        // information too.
        sMensagemTecnica = mensagem;
        traduzMensagem(mensagem);
        ui::execModal(*this);
        return;
    }
    mostraInconsistencias();
}

bool TF_Erro::temInconsistencias() {
    db::Query q("Data_Base");
    q.setSql("select count(*) quantidade from vorna_fis.inconsistencia_contabilizacao");
    q.open();
    return q.field("quantidade").asInteger() > 0;
}

// Ends the modal loop, which lets Translate return to its caller.
void TF_Erro::SpeedButton1Click() {
    done(QDialog::Accepted);
}

// Copies the shown text, possibly shortened, and then the technical text, each under its own
// heading with a blank line between them.
void TF_Erro::Copiarinformaestcnicas1Click() {
    const QStringList lines{QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(), QString(),
                            QString::fromUtf8("****** Mensagem Técnica ******"), sMensagemTecnica};
    QApplication::clipboard()->setText(lines.join('\n') + '\n');
}
