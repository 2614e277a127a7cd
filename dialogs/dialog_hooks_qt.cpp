#include "dialogs/dialog_hooks_qt.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "base/code_page.h"
#include "callif/dialog_hooks.h"
#include "dialogs/qdlogdlg.h"
#include "dialogs/qdsrvdlg.h"
#include "platform/hooks.h"

namespace qd {

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// Text that may hold what a server sent: never taken for rich text, never
// with a control character in it.
QString Shown(std::string_view text) { return FromUtf8(PrintableText(text)); }

void ShowPlainBox(QMessageBox::Icon icon, std::string_view caption, std::string_view text) {
  QMessageBox box(icon, Shown(caption), FromUtf8(PrintableLines(text)), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
std::string Cut(const QString& text, int characters) { return text.left(characters).toStdString(); }

bool AskLogin(const std::string& serverName, const std::string& message, TqdNetName& userName,
              TqdNetName& password) {
  TQDLoginDialog dialog;
  dialog.ServerLbl->setTextFormat(Qt::PlainText);
  dialog.ServerLbl->setText(Shown(serverName));
  dialog.ServerLbl->adjustSize();
  dialog.SetMessage(FromUtf8(PrintableLines(message)));
  dialog.UserNameEdt->setText(FromUtf8(userName.View()));
  dialog.PasswordEdt->setText(FromUtf8(password.View()));
  // With the user name kept, what is left to type is the password.
  if (!userName.Empty() && password.Empty()) dialog.PasswordEdt->setFocus();
  if (dialog.exec() != QDialog::Accepted) return false;
  userName.Assign(Cut(dialog.UserNameEdt->text(), kNetNameCapacity));
  password.Assign(Cut(dialog.PasswordEdt->text(), kNetNameCapacity));
  return true;
}

bool PickServer(const std::vector<std::string>& names, std::string& chosen) {
  TQDPickServerDlg dialog;
  // A server's name is in its code page: the list shows it as text, and a
  // name picked from the list is handed back as the server sent it.
  for (const std::string& name : names) dialog.CBNames->addItem(Shown(WireToUtf8(name)));
  dialog.CBNames->setCurrentIndex(0);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The list takes no typing: the choice is always one of the names.
  int picked = dialog.CBNames->currentIndex();
  if (picked < 0 || picked >= static_cast<int>(names.size())) return false;
  chosen = names[static_cast<size_t>(picked)].substr(0, kNetAddressCapacity);
  return true;
}

void ShowBox(std::string_view caption, std::string_view text) { ShowPlainBox(QMessageBox::Information, caption, text); }
void ShowError(std::string_view caption, std::string_view text) { ShowPlainBox(QMessageBox::Critical, caption, text); }

void BusyCursor(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace

void InstallDialogHooks() {
  SetLoginDialogHook(&AskLogin);
  SetServerDialogHook(&PickServer);
  SetMessageBoxHook(&ShowBox);
  SetErrorBoxHook(&ShowError);
  SetBeepHook([] { QApplication::beep(); });
  SetBusyCursorHook(&BusyCursor);
}

void RemoveDialogHooks() {
  SetLoginDialogHook({});
  SetServerDialogHook({});
  SetMessageBoxHook({});
  SetErrorBoxHook({});
  SetBeepHook({});
  SetBusyCursorHook({});
}

}  // namespace qd
