/*
 * Gives screen readers a window role for TForm1 widgets and a combo-box interface for
 * DriveComboBox widgets, through a factory that Qt asks by class name; other classes are left to
 * Qt.
 */
#include "Accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>

namespace {

class DriveListAccessible : public QAccessibleWidget {
  public:
    explicit DriveListAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // The value read out is the text the box shows; the name and every other text come from Qt's
    // widget defaults.
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? Box()->currentText() : QAccessibleWidget::text(kind);
    }
    // The list that opens, as Qt's own combo box has it.
    int childCount() const override { return 1; }
    // Index 0 is the popup list's own accessible interface; no other index has a child.
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == Box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    // Press and show-menu both open the popup, so whichever action a reader offers, the list
    // opens.
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            Box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

  private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

// Returning null for an unknown class lets Qt build its usual interface.
QAccessibleInterface* Make(const QString& className, QObject* object) {
    if (className == QLatin1String("TForm1"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("DriveComboBox"))
        return new DriveListAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

void InstallAccessibility() {
    QAccessible::installFactory(Make);
}
