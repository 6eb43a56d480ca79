/*
 * Keeps interface texts in step with the active language. Each bind function sets its text at once
 * through bindCaption(), which also connects the setter to languageChanged for later switches. The
 * dispatcher stores the language, reloads Qt's own translations if asked to, and then emits that
 * signal.
 */
#include "platform/ui/Language.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QTranslator>
#include <QWidget>

namespace ui {

QString Caption::text(int language) const {
    // Any number other than Spanish or English selects Portuguese. So text(7) gives pt, and
    // text(2) gives es unless it is empty, when pt is used again.
    const QString* chosen = language == Spanish ? &es : language == English ? &en : &pt;
    return chosen->isEmpty() ? pt : *chosen;
}

LanguageDispatcher::LanguageDispatcher(QObject* parent)
    : QObject(parent) {}

LanguageDispatcher::~LanguageDispatcher() {
    // The static dispatcher is destroyed at process exit, when the application object may already
    // be gone, hence the instance check.
    if (translator_ && QCoreApplication::instance())
        QCoreApplication::removeTranslator(translator_.get());
}

// Setting the same language again does nothing. The order matters otherwise: active_ must be
// stored first, since loading and bindAction() read it back, and Qt's texts are replaced before
// the listeners run.
void LanguageDispatcher::setActiveLanguage(int language) {
    if (language == active_)
        return;
    active_ = language;
    if (loadQt_)
        loadQtTranslations();
    emit languageChanged(active_);
}

void LanguageDispatcher::setLoadQtTranslations(bool on) {
    loadQt_ = on;
    if (on) {
        loadQtTranslations();
    } else if (translator_) {
        if (QCoreApplication::instance())
            QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
}

// False also when loading was requested but no translation file was found.
bool LanguageDispatcher::qtTranslationsLoaded() const {
    return translator_ && !translator_->isEmpty();
}

void LanguageDispatcher::loadQtTranslations() {
    // Without an application object nothing is loaded, but loadQt_ stays set, so the next language
    // change tries again.
    if (!QCoreApplication::instance())
        return;
    // The previous translator goes first, so a failed load can't leave Qt's texts in the old
    // language.
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    const QString file = active_ == Spanish   ? QStringLiteral("qtbase_es")
                         : active_ == English ? QStringLiteral("qtbase_en")
                                              : QStringLiteral("qtbase_pt_BR");
    auto translator = std::make_unique<QTranslator>();
    // Missing files are not an error: Qt keeps its built-in texts.
    if (translator->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        // Installing doesn't transfer ownership, so the translator has to be kept here for as long
        // as it is installed.
        translator_ = std::move(translator);
    }
}

LanguageDispatcher& mainLanguageDispatcher() {
    static LanguageDispatcher dispatcher;
    return dispatcher;
}

// The first apply() call must come before the function is moved into the lambda. The lambda holds
// its own copy of the caption, so callers may pass a temporary.
QMetaObject::Connection bindCaption(QObject* ctx, const Caption& caption,
                                    std::function<void(const QString&)> apply,
                                    LanguageDispatcher& dispatcher) {
    apply(caption.text(dispatcher.activeLanguage()));
    return QObject::connect(
        &dispatcher, &LanguageDispatcher::languageChanged, ctx,
        [caption, apply = std::move(apply)](int language) { apply(caption.text(language)); });
}

QMetaObject::Connection bindText(QWidget* widget, const Caption& caption, LanguageDispatcher& dispatcher) {
    // The raw widget pointer may be captured because the widget is also the connection's context,
    // so the connection ends with it.
    return bindCaption(
        widget, caption,
        [widget](const QString& text) {
            if (auto* b = qobject_cast<QAbstractButton*>(widget))
                b->setText(text);
            else if (auto* l = qobject_cast<QLabel*>(widget))
                l->setText(text);
            else if (auto* g = qobject_cast<QGroupBox*>(widget))
                g->setTitle(text);
            else if (auto* e = qobject_cast<QLineEdit*>(widget))
                e->setText(text);
            else
                widget->setWindowTitle(text);
        },
        dispatcher);
}

QMetaObject::Connection bindWindowTitle(QWidget* widget, const Caption& caption,
                                        LanguageDispatcher& dispatcher) {
    return bindCaption(
        widget, caption, [widget](const QString& text) { widget->setWindowTitle(text); }, dispatcher);
}

QMetaObject::Connection bindToolTip(QWidget* widget, const Caption& caption, LanguageDispatcher& dispatcher) {
    return bindCaption(
        widget, caption, [widget](const QString& text) { widget->setToolTip(text); }, dispatcher);
}

QMetaObject::Connection bindAction(QAction* action, const Caption& text, const Caption& hint,
                                   LanguageDispatcher& dispatcher) {
    // A hint in any one language counts as given. With none, tool tip and status tip are left
    // untouched.
    const bool withHint = !hint.pt.isEmpty() || !hint.es.isEmpty() || !hint.en.isEmpty();
    return bindCaption(
        action, text,
        [action, hint, withHint, &dispatcher](const QString& t) {
            action->setText(t);
            if (withHint) {
                // The callback receives only the action's text, so the hint is looked up through
                // the dispatcher, whose active language is already the new one when the signal
                // arrives.
                const QString h = hint.text(dispatcher.activeLanguage());
                action->setToolTip(h);
                action->setStatusTip(h);
            }
        },
        dispatcher);
}

} // namespace ui
