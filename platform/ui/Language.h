#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QAction;
class QTranslator;
class QWidget;

namespace ui {

// Interface languages, numbered as the session parameter LANGUAGE gives them.
enum Language : int { Portuguese = 1, Spanish = 2, English = 3 };

// A text in the three languages; a missing translation (or an unknown language) gives Portuguese.
struct Caption {
    Caption() = default;
    Caption(QString portuguese, QString spanish = {}, QString english = {})
        : pt(std::move(portuguese))
        , es(std::move(spanish))
        , en(std::move(english)) {}

    QString pt;
    QString es;
    QString en;

    QString text(int language) const;
};

// Holds the active language and tells bound texts to re-label themselves when it changes.
// An unknown value is kept as given (captions then fall back to Portuguese).
class LanguageDispatcher : public QObject {
    Q_OBJECT
public:
    explicit LanguageDispatcher(QObject* parent = nullptr);
    ~LanguageDispatcher() override;

    int activeLanguage() const { return active_; }
    void setActiveLanguage(int language);

    // Loads Qt's own translations (standard buttons, context menus) for the active language and
    // installs them in the application. Off by default; the library's dispatcher turns it on.
    void setLoadQtTranslations(bool on);
    bool qtTranslationsLoaded() const;

    QString text(const Caption& caption) const { return caption.text(active_); }

signals:
    void languageChanged(int language);

private:
    void loadQtTranslations();

    int active_ = Portuguese;
    bool loadQt_ = false;
    std::unique_ptr<QTranslator> translator_;
};

// The library's dispatcher (lives as long as the process).
LanguageDispatcher& mainLanguageDispatcher();

// Calls apply(text) now and again after every language change, until ctx is destroyed.
QMetaObject::Connection bindCaption(QObject* ctx, const Caption& caption,
                                    std::function<void(const QString&)> apply,
                                    LanguageDispatcher& dispatcher = mainLanguageDispatcher());

// The widget's text (button, label, group box title, line edit; a window's title when it is a
// window of another kind) follows the language.
QMetaObject::Connection bindText(QWidget* widget, const Caption& caption,
                                 LanguageDispatcher& dispatcher = mainLanguageDispatcher());
QMetaObject::Connection bindWindowTitle(QWidget* widget, const Caption& caption,
                                        LanguageDispatcher& dispatcher = mainLanguageDispatcher());
QMetaObject::Connection bindToolTip(QWidget* widget, const Caption& caption,
                                    LanguageDispatcher& dispatcher = mainLanguageDispatcher());
// The action's text and, when given, its hint (tool tip and status tip).
QMetaObject::Connection bindAction(QAction* action, const Caption& text, const Caption& hint = {},
                                   LanguageDispatcher& dispatcher = mainLanguageDispatcher());

} // namespace ui
