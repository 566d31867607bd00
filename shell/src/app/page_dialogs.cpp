/*
 * Builds the box for a page's question and turns the way it was closed into true or false. The box
 * runs its own event loop inside ask_with_page_box, so the window that owns it can be deleted
 * before the answer arrives.
 */
#include "app/page_dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace rozeviz {

// The result has two owners, the unique_ptr and the Qt parent. If the parent is deleted first it
// deletes the box, and the caller must then release the pointer.
std::unique_ptr<QDialog> make_page_box(QWidget* window, PageBoxKind kind, const QString& text, const QString& value) {
  // A parent makes the box modal to that window alone and centres it there.
  if (kind == PageBoxKind::Prompt) {
    auto box = std::make_unique<QInputDialog>(window);
    box->setWindowTitle(QString::fromLatin1(kAppDisplayName));
    box->setWindowModality(Qt::WindowModal);
    box->setInputMode(QInputDialog::TextInput);
    box->setLabelText(text);
    box->setTextValue(value);
    return box;
  }
  auto box = std::make_unique<QMessageBox>(window);
  box->setWindowTitle(QString::fromLatin1(kAppDisplayName));
  box->setWindowModality(Qt::WindowModal);
  box->setText(text);
  box->setTextFormat(Qt::PlainText);  // a page's text is never markup
  if (kind == PageBoxKind::Alert) {
    box->setIcon(QMessageBox::Information);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
  } else {
    box->setIcon(QMessageBox::Question);
    box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Cancel);
  }
  return box;
}

bool ask_with_page_box(QWidget* window, PageBoxKind kind, const QString& text, QString* value) {
  std::unique_ptr<QDialog> box = make_page_box(window, kind, text, value ? *value : QString());
  // Becomes null if the parent deletes the box during exec; without the release below, the box
  // would be deleted twice.
  QPointer<QDialog> alive(box.get());
  const int answer = box->exec();
  if (!alive) {  // the window went away while the box was open
    (void)box.release();
    return false;
  }
  if (kind == PageBoxKind::Prompt) {
    // A cancelled prompt leaves the caller's value as it was.
    if (answer != QDialog::Accepted) return false;
    if (value) *value = static_cast<QInputDialog*>(box.get())->textValue();
    return true;
  }
  // An alert has nothing to refuse, so closing it in whatever way counts as accepted.
  if (kind == PageBoxKind::Alert) return true;
  // For a message box exec returns a button code, not QDialog::Accepted, so the clicked button is
  // compared instead.
  return static_cast<QMessageBox*>(box.get())->clickedButton() ==
         static_cast<QMessageBox*>(box.get())->button(QMessageBox::Ok);
}

}  // namespace rozeviz
