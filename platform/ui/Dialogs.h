#pragma once

#include <QFlags>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QDialog;
class QPrinter;

namespace ui {

enum class Icon { Information, Warning, Error, Question, None };

enum class Button {
    NoButton = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
    All = 0x80,
    YesToAll = 0x100,
    NoToAll = 0x200,
    Close = 0x400,
    Help = 0x800,
};
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

// The classic modal-result number of a button (Ok 1, Cancel 2, Abort 3, Retry 4, Ignore 5, Yes 6,
// No 7, All 8, NoToAll 9, YesToAll 10, Close 11, Help 12; NoButton 0).
int modalResult(Button button);

// One message box as the dialog service received it.
struct MessageCall {
    QString text;
    QString caption;
    Icon icon = Icon::None;
    Buttons buttons;
    Button defaultButton = Button::NoButton;
};

// One modal screen as the dialog service received it.
struct ModalCall {
    QString className;
    QString objectName;
    int result = 0;
};

// A print dialog: pages minPage..maxPage may be chosen; on acceptance fromPage/toPage hold the
// range chosen (0 for all pages) and the printer is set up.
struct PrintCall {
    int minPage = 1;
    int maxPage = 1;
    int fromPage = 0;
    int toPage = 0;
};

// A save-file dialog; the answer is the chosen path, empty when cancelled.
struct SaveFileCall {
    QString caption;
    QString directory;
    QString filter;
    QString defaultSuffix;
};

// Every message box, modal screen, print and file dialog and every document opened on the
// desktop goes through the installed service.
class DialogService {
public:
    virtual ~DialogService() = default;
    virtual Button message(const MessageCall& call) = 0;
    virtual int execModal(QDialog& dialog) = 0;
    // Defaults: Qt's print dialog, Qt's save dialog, the desktop's application for the file.
    virtual bool print(QPrinter& printer, PrintCall& call);
    virtual QString saveFileName(const SaveFileCall& call);
    virtual bool openDocument(const QString& path);
};

// Shows Qt message boxes and runs modal screens with exec().
class RealDialogs : public DialogService {
public:
    Button message(const MessageCall& call) override;
    int execModal(QDialog& dialog) override;
};

// The installed service (RealDialogs unless replaced).
DialogService& dialogs();
// Installs a service (not owned; nullptr restores RealDialogs); returns the previous one.
DialogService* installDialogs(DialogService* service);

// Shows a message box; carriage returns in text are line breaks. Returns the button pressed
// (Escape or closing the box gives Cancel, No or the default button, as the box allows).
Button messageDialog(const QString& text, const QString& caption, Icon icon, Buttons buttons = Button::Ok,
                     Button defaultButton = Button::NoButton);

// Runs a screen modally; returns its result (QDialog::Accepted, Rejected or a done() code).
int execModal(QDialog& dialog);

// Shows the print dialog; true when the user chose to print.
bool printDialog(QPrinter& printer, PrintCall& call);
// Asks for a file to save; empty when cancelled.
QString saveFileName(const SaveFileCall& call);
// Opens a file in the desktop's application for it; false when none could.
bool openDocument(const QString& path);

// For tests: records every call and answers from a script. Install with Scope.
class ScriptedDialogs : public DialogService {
public:
    using ModalScript = std::function<int(QDialog&)>;

    Button message(const MessageCall& call) override;
    int execModal(QDialog& dialog) override;
    bool print(QPrinter& printer, PrintCall& call) override;
    QString saveFileName(const SaveFileCall& call) override;
    bool openDocument(const QString& path) override;

    // Print dialogs: with a path, the next ones print pages from..to (0: all) to that PDF file;
    // with an empty path they are cancelled (the default).
    void printToPdf(const QString& path, int from = 0, int to = 0) {
        printPath_ = path;
        printFrom_ = from;
        printTo_ = to;
    }
    const std::vector<PrintCall>& prints() const { return prints_; }
    // Paths chosen in the next save dialogs, in order; with none left, the dialog is cancelled.
    void answerSaveFile(const QString& path) { savePaths_.push_back(path); }
    const std::vector<SaveFileCall>& saveDialogs() const { return saveCalls_; }
    // Documents "opened" (nothing is launched); openDocument answers canOpen.
    void setCanOpenDocuments(bool canOpen) { canOpen_ = canOpen; }
    const std::vector<QString>& openedDocuments() const { return opened_; }

    // Answers given to the next message boxes, in order; with none left, the default button
    // (or Ok when there is none) is the answer.
    void answer(Button button) { answers_.push_back(button); }
    void answers(std::initializer_list<Button> buttons) { answers_.insert(answers_.end(), buttons); }
    size_t pendingAnswers() const { return answers_.size(); }

    // What a modal screen does when it is run: key is its objectName or class name (the object
    // name wins). The script gets the dialog shown (non-modally), may poke its widgets and
    // returns the result; when the dialog is still visible afterwards it is closed with
    // done(result). Unscripted screens are shown and closed at once with Rejected.
    void onModal(const QString& classOrObjectName, ModalScript script) {
        modalScripts_[classOrObjectName] = std::move(script);
    }

    const std::vector<MessageCall>& messages() const { return messages_; }
    const std::vector<ModalCall>& modals() const { return modals_; }
    void clear() {
        messages_.clear();
        modals_.clear();
    }

    // Installs a ScriptedDialogs for its lifetime and restores the previous service after.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ScriptedDialogs& operator*() { return *dialogs_; }
        ScriptedDialogs* operator->() { return dialogs_.get(); }

    private:
        std::unique_ptr<ScriptedDialogs> dialogs_;
        DialogService* previous_;
    };

private:
    std::deque<Button> answers_;
    std::map<QString, ModalScript> modalScripts_;
    std::vector<MessageCall> messages_;
    std::vector<ModalCall> modals_;
    QString printPath_;
    int printFrom_ = 0;
    int printTo_ = 0;
    std::vector<PrintCall> prints_;
    std::deque<QString> savePaths_;
    std::vector<SaveFileCall> saveCalls_;
    bool canOpen_ = true;
    std::vector<QString> opened_;
};

} // namespace ui
