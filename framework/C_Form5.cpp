/*
 * Gives a dialog an exit button, an Esc menu item and Enter-as-Tab navigation. Key preview passes
 * a key press to FormKeyPress, by way of formKeyPress, before the focused control gets it. The
 * handled flag then decides whether the control still receives that key.
 */
#include "framework/C_Form5.h"

#include "platform/ui/Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace framework {

TF_Single_Form5::TF_Single_Form5(QWidget* parent)
    : TF_Global_Form5(parent) {
    setObjectName(QStringLiteral("F_Single_Form5"));
    setSizeGripEnabled(true);
    setKeyPreview(true);
    B_Sair = addToolButton(QStringLiteral("B_Sair"),
                           {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")},
                           QStringLiteral("Fechar a tela"));
    PopupMenu3 = contextMenu_;
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = addMenuItem(QStringLiteral("Sair1"),
                        {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")},
                        QKeySequence(Qt::Key_Escape));
    // Both lambdas call virtual methods, so a derived screen's override decides what leaving does;
    // by default the button and Esc both end in close().
    ui::onClicked(B_Sair, this, [this] { B_SairClick(); });
    ui::onTriggered(Sair1, this, [this] { Sair1Click(); });
    FormCreate();
}

void TF_Single_Form5::FormCreate() {}

void TF_Single_Form5::B_SairClick() {
    close();
}

void TF_Single_Form5::FormKeyPress(QKeyEvent* key, bool& handled) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return;
    // Enter with Shift, Ctrl or Alt stays with the control; the keypad flag is let through because
    // the numeric Enter key carries it.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return;
    QWidget* focused = QApplication::focusWidget();
    if (isClassicGrid(focused)) {
        nextGridColumn(focused);
        handled = true;
    } else if (!isMultiLineText(focused) && !isDataGrid(focused)) {
        focusNextControl();
        handled = true;
    }
}

bool TF_Single_Form5::formKeyPress(QKeyEvent* key) {
    bool handled = false;
    FormKeyPress(key, handled);
    return handled;
}

} // namespace framework
