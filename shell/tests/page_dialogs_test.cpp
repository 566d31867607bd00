/*
 * Checks the alert, confirm and prompt boxes that a page can open. One test builds the boxes
 * without running them and looks at title, parent, position and buttons. The other runs them for
 * real, with a key press queued beforehand that reaches the box from inside its own event loop.
 */
#include "app/page_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "fakes/qt_app.h"

namespace {

using rozeviz::PageBoxKind;

class PageBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets need a QApplication, and a process can have just one application object, so the test
    // is skipped if another kind exists already.
    if (!rozeviz::testing::ensure_widget_app())
      GTEST_SKIP() << "another test of this run made a non-widget application";
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle("the asking window");
    window_->setGeometry(200, 150, 800, 600);
    window_->show();
  }

  // Opens the box, presses one key on it, and gives back what the page would get.
  bool answer_with_key(PageBoxKind kind, int key, QString* value = nullptr) {
    // Queued before the box opens, because ask_with_page_box blocks until it is answered. The
    // timer fires in the box's event loop, when the box is the active modal widget.
    QTimer::singleShot(0, [key] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      // The key goes to the widget with focus, as a real one would, or to the box if none has it.
      QWidget* target = box->focusWidget() ? box->focusWidget() : box;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(target, &press);
    });
    return rozeviz::ask_with_page_box(window_.get(), kind, "Delete this load?", value);
  }

  std::unique_ptr<QWidget> window_;
};

TEST_F(PageBoxes, TitledWithTheAppsNameAndModalOnTheAskingWindow) {
  for (PageBoxKind kind : {PageBoxKind::Alert, PageBoxKind::Confirm, PageBoxKind::Prompt}) {
    auto box = rozeviz::make_page_box(window_.get(), kind, "Delete this load?");
    EXPECT_EQ(box->windowTitle(), "RozevIZ");
    EXPECT_EQ(box->parentWidget(), window_.get());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    box->show();
    // Centred on the asking window: its centre lies in the window's middle third.
    const QRect w = window_->frameGeometry();
    // For a frame of 800 by 600 this is a rectangle of 266 by 200, which leaves some room for how
    // the window system places the box.
    const QRect middle(w.x() + w.width() / 3, w.y() + w.height() / 3, w.width() / 3, w.height() / 3);
    EXPECT_TRUE(middle.contains(box->frameGeometry().center()))
        << box->frameGeometry().center().x() << "," << box->frameGeometry().center().y();
  }
  auto confirm = rozeviz::make_page_box(window_.get(), PageBoxKind::Confirm, "<b>x</b>");
  auto* box = qobject_cast<QMessageBox*>(confirm.get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->textFormat(), Qt::PlainText) << "a page's text is shown as it is";
  // The cast brings both sides to the same pointer type, since button() returns a QAbstractButton
  // and defaultButton() a QPushButton.
  EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Ok));
  EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
}

TEST_F(PageBoxes, EnterAcceptsAndEscapeCancels) {
  EXPECT_TRUE(answer_with_key(PageBoxKind::Confirm, Qt::Key_Return));
  EXPECT_FALSE(answer_with_key(PageBoxKind::Confirm, Qt::Key_Escape));
  EXPECT_TRUE(answer_with_key(PageBoxKind::Alert, Qt::Key_Escape));  // an alert has nothing to refuse
  // The value works both ways: it is the text the prompt starts with and the place for the answer,
  // so Enter alone gives 4471 back.
  QString value = "4471";
  EXPECT_TRUE(answer_with_key(PageBoxKind::Prompt, Qt::Key_Return, &value));
  EXPECT_EQ(value, "4471");
  EXPECT_FALSE(answer_with_key(PageBoxKind::Prompt, Qt::Key_Escape, &value));
}

}  // namespace
