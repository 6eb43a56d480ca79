#include "platform/core/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Language.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Installs a handler that records messages; restores the previous one afterwards.
struct RecordingHandler {
    QStringList seen;
    ui::ExceptionHandler previous;
    RecordingHandler() {
        previous = ui::setExceptionHandler([this](const std::exception& e) { seen << core::messageOf(e); });
    }
    ~RecordingHandler() { ui::setExceptionHandler(previous); }
};

} // namespace

TEST(Dispatch, AbortIsSilentAndOtherErrorsReachTheHandler) {
    RecordingHandler h;
    EXPECT_TRUE(ui::dispatch([] {}));
    EXPECT_FALSE(ui::dispatch([] { core::abort(); }));
    EXPECT_FALSE(ui::dispatch([] { throw core::Error("Falhou"); }));
    EXPECT_FALSE(ui::dispatch([] { throw std::runtime_error("raw"); }));
    EXPECT_FALSE(ui::dispatch([] { throw 42; }));
    EXPECT_EQ(h.seen, (QStringList{"Falhou", "raw", "Erro desconhecido."}));
}

TEST(Dispatch, HandlerFailureFallsBackToThePlainMessage) {
    ui::ScriptedDialogs::Scope dialogs;
    ui::ExceptionHandler previous = ui::setExceptionHandler(
        [](const std::exception&) { throw std::runtime_error("the error dialog failed"); });
    EXPECT_FALSE(ui::dispatch([] { throw core::Error("ORA-00001: chave duplicada"); }));
    ui::setExceptionHandler(previous);
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0].text, "ORA-00001: chave duplicada");
    EXPECT_EQ(dialogs->messages()[0].icon, ui::Icon::Error);
}

TEST(Dispatch, DefaultHandlerShowsAnErrorBoxThroughTheService) {
    ui::ScriptedDialogs::Scope dialogs;
    ui::ExceptionHandler previous = ui::setExceptionHandler({});
    ui::dispatch([] { throw core::Error("Sem conexão"); });
    ui::setExceptionHandler(previous);
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0].text, "Sem conexão");
}

TEST(Dispatch, GuardedSignalsNeverLetAnExceptionOut) {
    RecordingHandler h;
    QPushButton button;
    QAction action;
    int clicks = 0;
    ui::onClicked(&button, &button, [&] {
        ++clicks;
        throw core::Error("no botão");
    });
    ui::onTriggered(&action, &action, [&](bool) { throw core::Error("na ação"); });
    button.click();
    action.trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(h.seen, (QStringList{"no botão", "na ação"}));
}

TEST(Dispatch, EnsureApplicationReusesTheHostApplication) {
    bool created = true;
    EXPECT_EQ(ui::ensureApplication(&created), qApp);
    EXPECT_FALSE(created);
}

TEST(ScriptedDialogs, RecordsCallsAndAnswersFromTheScript) {
    ui::ScriptedDialogs::Scope dialogs;
    dialogs->answers({ui::Button::No, ui::Button::Cancel});
    using ui::Button;
    EXPECT_EQ(ui::messageDialog("Deseja excluir registro?", ".:: Confirmação ::.", ui::Icon::Question,
                                Button::Yes | Button::No),
              Button::No);
    EXPECT_EQ(ui::messageDialog("a", "b", ui::Icon::Question, Button::Yes | Button::No | Button::Cancel),
              Button::Cancel);
    // Script exhausted: the default button, else Ok.
    EXPECT_EQ(ui::messageDialog("c", "d", ui::Icon::Question, Button::Yes | Button::No, Button::Yes),
              Button::Yes);
    EXPECT_EQ(ui::messageDialog("e", "f", ui::Icon::Information), Button::Ok);
    ASSERT_EQ(dialogs->messages().size(), 4u);
    const ui::MessageCall& first = dialogs->messages()[0];
    EXPECT_EQ(first.caption, ".:: Confirmação ::.");
    EXPECT_EQ(first.text, "Deseja excluir registro?");
    EXPECT_EQ(first.icon, ui::Icon::Question);
    EXPECT_EQ(first.buttons, Button::Yes | Button::No);
    EXPECT_EQ(ui::modalResult(Button::Yes), 6);
}

TEST(ScriptedDialogs, ScopeRestoresThePreviousService) {
    ui::DialogService* before = &ui::dialogs();
    {
        ui::ScriptedDialogs::Scope outer;
        {
            ui::ScriptedDialogs::Scope inner;
            EXPECT_EQ(&ui::dialogs(), &*inner);
        }
        EXPECT_EQ(&ui::dialogs(), &*outer);
    }
    EXPECT_EQ(&ui::dialogs(), before);
}

TEST(ScriptedDialogs, ModalScreensRunTheirScript) {
    ui::ScriptedDialogs::Scope dialogs;
    QDialog named;
    named.setObjectName("F_Pesquisa");
    auto* edit = new QLineEdit(&named);
    bool shownDuringScript = false;
    dialogs->onModal("F_Pesquisa", [&](QDialog& d) {
        shownDuringScript = d.isVisible();
        edit->setText("123");
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(ui::execModal(named), QDialog::Accepted);
    EXPECT_TRUE(shownDuringScript);
    EXPECT_FALSE(named.isVisible());
    EXPECT_EQ(edit->text(), "123");

    // A script that closes the screen itself keeps the result it returns.
    QDialog byClass;
    dialogs->onModal("QDialog", [](QDialog& d) {
        d.done(7);
        return d.result();
    });
    EXPECT_EQ(ui::execModal(byClass), 7);

    ASSERT_EQ(dialogs->modals().size(), 2u);
    EXPECT_EQ(dialogs->modals()[0].objectName, "F_Pesquisa");
    EXPECT_EQ(dialogs->modals()[1].className, "QDialog");
    EXPECT_EQ(dialogs->modals()[1].result, 7);
}

TEST(ScriptedDialogs, UnscriptedModalIsRejected) {
    ui::ScriptedDialogs::Scope dialogs;
    QDialog d;
    EXPECT_EQ(ui::execModal(d), QDialog::Rejected);
    ASSERT_EQ(dialogs->modals().size(), 1u);
    EXPECT_FALSE(d.isVisible());
}

TEST(Language, BoundTextsRelabelOnLanguageChange) {
    ui::LanguageDispatcher d;
    QPushButton button;
    QLabel label;
    QWidget window;
    QAction action;
    ui::bindText(&button, {"&Novo", "&Nuevo", "&New"}, d);
    ui::bindText(&label, {"Listagem ", "Listado", "Report"}, d);
    ui::bindWindowTitle(&window, {"Inventário"}, d);
    ui::bindAction(&action, {"&Sair", "&Salir", "E&xit"}, {"Fechar a janela"}, d);
    EXPECT_EQ(button.text(), "&Novo");

    struct Case {
        int language;
        QString button, label, action;
    };
    const Case cases[] = {
        {ui::Spanish, "&Nuevo", "Listado", "&Salir"},
        {ui::English, "&New", "Report", "E&xit"},
        {7, "&Novo", "Listagem ", "&Sair"}, // unknown: kept, Portuguese shown
        {ui::Portuguese, "&Novo", "Listagem ", "&Sair"},
    };
    for (const Case& c : cases) {
        d.setActiveLanguage(c.language);
        EXPECT_EQ(d.activeLanguage(), c.language);
        EXPECT_EQ(button.text(), c.button) << c.language;
        EXPECT_EQ(label.text(), c.label) << c.language;
        EXPECT_EQ(action.text(), c.action) << c.language;
        EXPECT_EQ(window.windowTitle(), "Inventário");
        EXPECT_EQ(action.toolTip(), "Fechar a janela");
    }
}

TEST(Language, BindingEndsWithTheWidget) {
    ui::LanguageDispatcher d;
    {
        QPushButton button;
        ui::bindText(&button, {"a", "b", "c"}, d);
    }
    d.setActiveLanguage(ui::English); // must not touch the destroyed button
    SUCCEED();
}

TEST(Language, QtTranslationsFollowTheLanguage) {
    ui::LanguageDispatcher d;
    d.setLoadQtTranslations(true);
    if (!d.qtTranslationsLoaded())
        GTEST_SKIP() << "Qt translations not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Sim");
    d.setActiveLanguage(ui::Spanish);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Sí");
    d.setLoadQtTranslations(false);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
}
