/*
 * Sends message boxes, modal dialogs, print and save dialogs and the opening of documents through
 * one replaceable DialogService. The free functions ask dialogs() for the service in force: the
 * one set by installDialogs, or the static RealDialogs when none is set. ScriptedDialogs takes the
 * same calls, records them and answers from prepared replies without waiting for a user. The
 * current service is a plain static pointer that owns nothing, so an installed service must stay
 * alive until it is replaced.
 */
#include "platform/ui/Dialogs.h"

#include "platform/core/Format.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>

#include <map>

namespace ui {

namespace {

// Ties one Button to Qt's standard button and to the integer that modalResult returns for it. The
// standard value in the All row is not used by message(), which builds that button itself.
struct ButtonMap {
    Button button;
    QMessageBox::StandardButton standard;
    int result;
};

constexpr ButtonMap buttonMap[] = {
    {Button::Ok, QMessageBox::Ok, 1},           {Button::Cancel, QMessageBox::Cancel, 2},
    {Button::Abort, QMessageBox::Abort, 3},     {Button::Retry, QMessageBox::Retry, 4},
    {Button::Ignore, QMessageBox::Ignore, 5},   {Button::Yes, QMessageBox::Yes, 6},
    {Button::No, QMessageBox::No, 7},           {Button::All, QMessageBox::YesToAll, 8},
    {Button::NoToAll, QMessageBox::NoToAll, 9}, {Button::YesToAll, QMessageBox::YesToAll, 10},
    {Button::Close, QMessageBox::Close, 11},    {Button::Help, QMessageBox::Help, 12},
};

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Characters a message box shows; a longer text (a reply from outside) is cut, never laid out whole.
constexpr qsizetype kShownChars = 4000;

QString withLineBreaks(QString text) {
    // Pairs are replaced first; otherwise the "\r\n" in "a\r\nb" would end up as two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

RealDialogs& realDialogs() {
    static RealDialogs real;
    return real;
}

// Returns a reference to the pointer itself, so installDialogs can assign through it.
DialogService*& current() {
    static DialogService* service = nullptr;
    return service;
}

} // namespace

int modalResult(Button button) {
    // Matches one exact button; a value not in the table gives 0. All gives 8 and YesToAll 10,
    // although both rows name the same standard button.
    for (const auto& m : buttonMap)
        if (m.button == button)
            return m.result;
    return 0;
}

Button RealDialogs::message(const MessageCall& call) {
    QMessageBox box(qtIcon(call.icon), call.caption,
                    withLineBreaks(core::readableText(call.text, kShownChars, true)), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Without this Qt guesses the format, and a message that looks like HTML would be shown as
    // markup.
    box.setTextFormat(Qt::PlainText);
    // "All" has no button of its own in Qt; it shares "Yes to all" and is told apart by this map.
    std::map<QAbstractButton*, Button> pressed;
    for (const auto& m : buttonMap) {
        if (!call.buttons.testFlag(m.button))
            continue;
        QAbstractButton* b = m.button == Button::All
                                 ? box.addButton(QMessageBox::tr("All"), QMessageBox::YesRole)
                                 : box.addButton(m.standard);
        if (!b)
            continue;
        pressed[b] = m.button;
        if (m.button == call.defaultButton)
            box.setDefaultButton(qobject_cast<QPushButton*>(b));
    }
    // A call whose flags match no row still gets an OK button, so the box can be answered.
    if (pressed.empty())
        pressed[box.addButton(QMessageBox::Ok)] = Button::Ok;
    box.exec();
    const auto it = pressed.find(box.clickedButton());
    if (it != pressed.end())
        return it->second;
    // Reached when the box closes without one of the mapped buttons. Cancel is preferred if it was
    // offered, then the default button; with neither, Cancel is returned although it was not
    // shown.
    if (call.buttons.testFlag(Button::Cancel))
        return Button::Cancel;
    return call.defaultButton != Button::NoButton ? call.defaultButton : Button::Cancel;
}

int RealDialogs::execModal(QDialog& dialog) {
    return dialog.exec();
}

bool DialogService::print(QPrinter& printer, PrintCall& call) {
    // Clears a page range left on the printer by an earlier job.
    printer.setFromTo(0, 0);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(call.minPage, call.maxPage);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Zeros stand for all pages, as report::print expects. After a cancel, call is left as it came
    // in.
    call.fromPage = printer.printRange() == QPrinter::PageRange ? printer.fromPage() : 0;
    call.toPage = printer.printRange() == QPrinter::PageRange ? printer.toPage() : 0;
    return true;
}

QString DialogService::saveFileName(const SaveFileCall& call) {
    QFileDialog dialog(QApplication::activeWindow(), call.caption, call.directory, call.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The export asks itself before overwriting.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(call.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool DialogService::openDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

DialogService& dialogs() {
    DialogService* service = current();
    return service ? *service : realDialogs();
}

DialogService* installDialogs(DialogService* service) {
    // The previous pointer may be null, which stands for the real dialogs; passing it back later
    // restores exactly that state.
    DialogService* previous = current();
    current() = service;
    return previous;
}

Button messageDialog(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                     Button defaultButton) {
    return dialogs().message(MessageCall{text, caption, icon, buttons, defaultButton});
}

int execModal(QDialog& dialog) {
    return dialogs().execModal(dialog);
}

bool printDialog(QPrinter& printer, PrintCall& call) {
    return dialogs().print(printer, call);
}

QString saveFileName(const SaveFileCall& call) {
    return dialogs().saveFileName(call);
}

bool openDocument(const QString& path) {
    return dialogs().openDocument(path);
}

// ---------------------------------------------------------------- ScriptedDialogs

Button ScriptedDialogs::message(const MessageCall& call) {
    messages_.push_back(call);
    // Answers are used in the order queued and are not checked against the buttons offered. Once
    // they run out, the default button is the answer, or OK when there is none.
    if (!answers_.empty()) {
        const Button b = answers_.front();
        answers_.pop_front();
        return b;
    }
    return call.defaultButton != Button::NoButton ? call.defaultButton : Button::Ok;
}

int ScriptedDialogs::execModal(QDialog& dialog) {
    ModalCall call{QString::fromLatin1(dialog.metaObject()->className()), dialog.objectName(),
                   QDialog::Rejected};
    const ModalScript* script = nullptr;
    // A script registered for the object name wins. Failing that, the class chain is walked from
    // the dialog's own class upwards and stops at the first match, so a script for "QDialog"
    // serves dialogs with no nearer one.
    if (auto it = modalScripts_.find(call.objectName);
        !call.objectName.isEmpty() && it != modalScripts_.end())
        script = &it->second;
    for (const QMetaObject* mo = dialog.metaObject(); !script && mo; mo = mo->superClass())
        if (auto it = modalScripts_.find(QString::fromLatin1(mo->className())); it != modalScripts_.end())
            script = &it->second;

    // The entry is kept by index because a script may open further dialogs, which append to
    // modals_ while this one is running.
    const size_t index = modals_.size();
    modals_.push_back(call);
    dialog.setResult(QDialog::Rejected);
    // Shown without an event loop of its own, so control returns at once and the script can work
    // on a visible dialog.
    dialog.show();
    // Hides the dialog on the way out even when the script throws; the recorded result then stays
    // Rejected.
    struct Closer {
        QDialog& d;
        ~Closer() {
            if (d.isVisible())
                d.hide();
        }
    } closer{dialog};
    int result = QDialog::Rejected;
    if (script)
        result = (*script)(dialog);
    // Closes a dialog the script left open. If the script closed it already, the script's return
    // value is still the result, whatever the dialog itself holds.
    if (dialog.isVisible())
        dialog.done(result);
    modals_[index].result = result;
    return result;
}

bool ScriptedDialogs::print(QPrinter& printer, PrintCall& call) {
    // Recorded before the decision, so a refused print is logged too. On acceptance the entry is
    // overwritten with the chosen page range.
    prints_.push_back(call);
    // An empty path plays the user cancelling the dialog.
    if (printPath_.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printPath_);
    call.fromPage = printFrom_;
    call.toPage = printTo_;
    prints_.back() = call;
    return true;
}

QString ScriptedDialogs::saveFileName(const SaveFileCall& call) {
    saveCalls_.push_back(call);
    // An empty queue acts as a cancelled dialog and returns an empty name.
    if (savePaths_.empty())
        return {};
    QString path = savePaths_.front();
    savePaths_.pop_front();
    return path;
}

bool ScriptedDialogs::openDocument(const QString& path) {
    // The path is only recorded; canOpen_ decides the reported outcome.
    opened_.push_back(path);
    return canOpen_;
}

ScriptedDialogs::Scope::Scope()
    : dialogs_(std::make_unique<ScriptedDialogs>())
    , previous_(installDialogs(dialogs_.get())) {}

ScriptedDialogs::Scope::~Scope() {
    // Runs before the members are destroyed, so the current pointer never refers to a dead
    // service. Nested scopes must end in reverse order for the same reason.
    installDialogs(previous_);
}

} // namespace ui
