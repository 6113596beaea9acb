// The site book window with the application menu and a live window whose
// panel has a scripted session: the modal run, choosing a row for a
// disconnected and a connected panel, the ways of closing, saving and
// reading back the file, the password column and the cell editor.
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <algorithm>
#include <functional>

#include "app/main_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "common/settings.h"
#include "fake_session.h"
#include "sites/site_book_file.h"
#include "app/site_entry_controller.h"
#include "app/site_entry_dialog.h"
#include "app/site_entry_window.h"
#include "qt_log_lines.h"

using namespace vyx;
using vyx::test::FakeFactory;

namespace {

struct Fields {
  QString address, port, id, password;
  bool operator==(const Fields&) const = default;
};

char* toString(const Fields& f) {
  return QTest::toString(QStringLiteral("{%1, %2, %3, %4}").arg(f.address, f.port, f.id, f.password));
}

}  // namespace

Q_DECLARE_METATYPE(Fields)

class SiteBookWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<FakeFactory> fake_;
  std::unique_ptr<MainMenu> menu_;
  MainWindow* window_ = nullptr;
  std::unique_ptr<test::LogCapture> log_;

  QString folder() const { return dir_->path() + QStringLiteral("/data/VYX Client"); }
  std::string bookPath() const { return (folder() + QStringLiteral("/siteEntry.kti")).toStdString(); }
  Main_Dialog* panel() const { return window_->dialog(); }
  QLineEdit* field(const char* name) const { return panel()->findChild<QLineEdit*>(QLatin1String(name)); }
  Fields fields() const {
    return {field("m_textField_IPDNS")->text(), field("m_textField_Port")->text(),
            field("m_textField_ID")->text(), field("m_textField_Pwd")->text()};
  }
  QPushButton* entryButton() const {
    return panel()->findChild<QPushButton*>(QStringLiteral("m_entryAndSetupButton"));
  }
  QStringList logLines() const { return test::qtLines(*log_); }

  // A book file with two sites, rows 0 and 3.
  void writeBook() {
    SiteBookModel book;
    const SiteBookModel::Entry shop = {"Shop", "192.0.2.7", "5445", "admin", "s3cr!"};
    const SiteBookModel::Entry depot = {"Depot", "depot.example", "6000", "guard", "pässwörd"};
    for (int c = 0; c < SiteBookModel::kColumns; ++c) {
      book.setCell(0, c, shop[static_cast<unsigned>(c)]);
      book.setCell(3, c, depot[static_cast<unsigned>(c)]);
    }
    site_book_path(folder().toStdString());
    QVERIFY(site_book_write(bookPath(), book));
  }
  static QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  SiteBookModel readBook() {
    SiteBookModel book;
    site_book_read(bookPath(), book);
    return book;
  }

  // Runs `action` from inside the site book's modal run, once it has begun.
  void whenModal(std::function<void(SiteEntryWindow*)> action) {
    auto* poll = new QTimer(this);
    poll->setInterval(5);
    connect(poll, &QTimer::timeout, this, [poll, action] {
      auto* w = qobject_cast<SiteEntryWindow*>(QApplication::activeModalWidget());
      if (!w) return;
      poll->stop();
      poll->deleteLater();
      QPointer<SiteEntryWindow> guard(w);
      action(w);
      if (guard && !QTest::currentTestFailed()) return;
      if (guard) guard->close();  // a failed check must not leave the modal run hanging
    });
    poll->start();
  }
  // Presses the panel's site-book button and waits until the book has been
  // shown modally, `inside` has run there, and the book has closed.
  void runBook(std::function<void(SiteEntryWindow*)> inside) {
    bool ran = false;
    whenModal([&](SiteEntryWindow* w) {
      ran = true;
      inside(w);
    });
    entryButton()->click();
    QVERIFY(menu_->isSiteEntryOpened());
    QTRY_VERIFY(ran);
    QTRY_VERIFY(!menu_->isSiteEntryOpened());
  }
  static QTableView* table(SiteEntryWindow* w) { return w->dialog()->tableView(); }
  static QPushButton* selectButton(SiteEntryWindow* w) {
    return w->findChild<QPushButton*>(QStringLiteral("m_selectButton"));
  }
  // Opens the editor of a cell and returns it.
  static QLineEdit* editCell(SiteEntryWindow* w, int row, int column) {
    QTableView* t = table(w);
    const QModelIndex index = t->model()->index(row, column);
    t->setCurrentIndex(index);
    t->edit(index);
    return qobject_cast<QLineEdit*>(t->indexWidget(index));
  }
  void connectPanel() {
    panel()->connectButtonPressed();
    fake_->made.back()->reportFromThread([](PanelPort& p) { p.showConnState(ConnState::Connected); });
    QTRY_VERIFY(panel()->panelState() == Main_Dialog::PanelState::Connected);
  }

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void init() {
    log_ = std::make_unique<test::LogCapture>();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    fake_ = std::make_unique<FakeFactory>();
    menu_ = std::make_unique<MainMenu>(fake_->factory());
    menu_->setSiteBookFolder(folder());
    window_ = menu_->openLiveWindow();
    panel()->setConnInfo(QStringLiteral("10.9.9.9"), QStringLiteral("1"), QStringLiteral("me"),
                         QStringLiteral("old"));
  }
  void cleanup() {
    menu_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fake_.reset();
    dir_.reset();
    log_.reset();
  }

  // The book is not modal at once: the modal run starts at the controller's
  // first timer tick. It shows the file's sites, passwords as asterisks.
  void opensModallyAfterItsStartTimer() {
    writeBook();
    entryButton()->click();
    QPointer<SiteEntryWindow> w = menu_->siteEntryWindow();
    QVERIFY(w);
    QCOMPARE(menu_->SiteEntryOwner(), panel());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!logLines().contains(QStringLiteral("run Modal")));

    QStringList headers, row0, row3;
    whenModal([&](SiteEntryWindow* modal) {
      QCOMPARE(modal, w.data());
      QAbstractItemModel* m = table(modal)->model();
      QCOMPARE(m->rowCount(), 100);
      for (int c = 0; c < m->columnCount(); ++c) {
        headers << m->headerData(c, Qt::Horizontal).toString();
        row0 << m->index(0, c).data().toString();
        row3 << m->index(3, c).data().toString();
      }
      modal->close();
    });
    QTRY_VERIFY(!menu_->isSiteEntryOpened());
    QVERIFY(logLines().contains(QStringLiteral("run Modal")));
    QCOMPARE(headers, (QStringList{"Name", "IP/DNS", "Port", "ID", "Password"}));
    QCOMPARE(row0, (QStringList{"Shop", "192.0.2.7", "5445", "admin", "*****"}));
    // Eight characters, ten UTF-8 bytes: eight asterisks.
    QCOMPARE(row3, (QStringList{"Depot", "depot.example", "6000", "guard", "********"}));
    QTRY_VERIFY(!w);  // the window gave itself up
    QVERIFY(!menu_->siteEntryWindow());
  }

  void select_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<Fields>("expected");
    const Fields before{"10.9.9.9", "1", "me", "old"};
    QTest::newRow("site, disconnected") << 3 << false << Fields{"depot.example", "6000", "guard", "pässwörd"};
    QTest::newRow("no row, disconnected") << -1 << false << Fields{};
    QTest::newRow("site, connected") << 0 << true << before;
  }
  // The select button delivers the row's address, port, ID and real password
  // to the panel that asked, which ignores them while connected.
  void select() {
    QFETCH(int, row);
    QFETCH(bool, connected);
    QFETCH(Fields, expected);
    writeBook();
    if (connected) {
      // A connected panel shows "Remote Setup": the book is opened for it
      // through the menu directly.
      connectPanel();
      whenModal([row](SiteEntryWindow* w) {
        table(w)->selectRow(row);
        selectButton(w)->click();
      });
      menu_->setSiteEntryOwner(panel());
      menu_->setSiteEntryOpened(true);
      QTRY_VERIFY(!menu_->isSiteEntryOpened());
    } else {
      runBook([row](SiteEntryWindow* w) {
        if (row >= 0) table(w)->selectRow(row);
        selectButton(w)->click();
      });
    }
    QCOMPARE(fields(), expected);
    QVERIFY(!menu_->IsSelected());
    QVERIFY(!menu_->SiteEntryOwner());
  }

  void closingDeliversNothing_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("close button") << 0;
    QTest::newRow("Escape") << 1;
  }
  // Closing without the select button saves and delivers nothing, however it
  // is closed; the menu hears that the book is closed.
  void closingDeliversNothing() {
    QFETCH(int, how);
    runBook([how](SiteEntryWindow* w) {
      table(w)->selectRow(2);
      if (how == 0)
        w->close();
      else
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QCOMPARE(fields(), (Fields{"10.9.9.9", "1", "me", "old"}));
    QVERIFY(!menu_->siteEntryWindow());
    struct stat st {};
    QCOMPARE(::stat(bookPath().c_str(), &st), 0);  // saved, if empty
    QCOMPARE(st.st_mode & 0777, 0600u);
  }

  void unreadableBookIsKept_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Escape") << 0;
    QTest::newRow("close button") << 1;
    QTest::newRow("a cell edited, then closed") << 2;
  }
  // A book file that cannot be read (here scrambled with another key) shows
  // an empty book. Closing it unchanged, however it is closed, leaves the
  // file as it was; a changed book is saved, the old file kept aside.
  void unreadableBookIsKept() {
    QFETCH(int, how);
    site_book_path(folder().toStdString());
    SiteBookModel theirs;
    theirs.setCell(0, SiteBookModel::kName, "Theirs");
    QVERIFY(site_book_write(bookPath(), theirs, settings::kSiteBookKey ^ 0x80808080u));
    const QString path = QString::fromStdString(bookPath());
    const QString aside = path + QStringLiteral(".bad");
    const QByteArray before = fileBytes(path);
    runBook([how](SiteEntryWindow* w) {
      QAbstractItemModel* m = table(w)->model();
      QCOMPARE(m->index(0, SiteBookModel::kName).data().toString(), QString());
      if (how == 2) QVERIFY(m->setData(m->index(5, SiteBookModel::kName), QStringLiteral("New")));
      if (how == 0)
        QTest::keyClick(w, Qt::Key_Escape);
      else
        w->close();
    });
    if (how == 2) {
      QCOMPARE(fileBytes(aside), before);
      QCOMPARE(readBook().cell(5, SiteBookModel::kName), std::string("New"));
      QVERIFY(logLines().contains(QStringLiteral("site book: %1 could not be read; kept aside as %2").arg(path, aside)));
    } else {
      QCOMPARE(fileBytes(path), before);
      QVERIFY(!QFile::exists(aside));
      QVERIFY(logLines().contains(
          QStringLiteral("site book: %1 could not be read and the book was not changed; the file is left as it is")
              .arg(path)));
    }
  }

  // A user adds a DVR in the table, closes the book, opens it again and
  // picks the DVR: the panel gets it, and the file held it between.
  void addedSiteSurvivesReopening() {
    const QStringList typed = {"Warehouse", "cam.example", "5446", "admin", "pw 12"};
    runBook([&](SiteEntryWindow* w) {
      for (int c = 0; c < typed.size(); ++c) {
        QLineEdit* editor = editCell(w, 7, c);
        QVERIFY(editor);
        QTest::keyClicks(editor, typed[c]);
        if (c == typed.size() - 1) break;  // the last cell stays in its editor
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!table(w)->indexWidget(table(w)->currentIndex()));  // committed and closed
      }
      w->close();
    });
    const SiteBookModel saved = readBook();
    for (int c = 0; c < typed.size(); ++c) QCOMPARE(QString::fromStdString(saved.cell(7, c)), typed[c]);
    QCOMPARE(fields(), (Fields{"10.9.9.9", "1", "me", "old"}));

    runBook([](SiteEntryWindow* w) {
      QTableView* t = table(w);
      QCOMPARE(t->model()->index(7, 0).data().toString(), QStringLiteral("Warehouse"));
      QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(t->model()->index(7, 1)).center());
      QTest::mouseClick(selectButton(w), Qt::LeftButton);
    });
    QCOMPARE(fields(), (Fields{"cam.example", "5446", "admin", "pw 12"}));
    QVERIFY(logLines().contains(QStringLiteral("Selected Row : 7")));
  }

  // The password column is edited in password mode, on the real value.
  void passwordEditorHidesTheRealValue() {
    writeBook();
    runBook([](SiteEntryWindow* w) {
      QLineEdit* editor = editCell(w, 0, SiteBookModel::kPassword);
      QVERIFY(editor);
      QCOMPARE(editor->echoMode(), QLineEdit::Password);
      QCOMPARE(editor->text(), QStringLiteral("s3cr!"));
      QLineEdit* name = editCell(w, 0, SiteBookModel::kName);
      QVERIFY(name);
      QCOMPARE(name->echoMode(), QLineEdit::Normal);
      w->close();
    });
  }

  void editorRefusesSeparators_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("TAB") << QStringLiteral("a\tb");
    QTest::newRow("CR") << QStringLiteral("a\rb");
    QTest::newRow("LF") << QStringLiteral("a\nb");
    QTest::newRow("CR LF at the end") << QStringLiteral("ab\r\n");
  }
  // A TAB or line break would split the cell in the file: the editor
  // refuses it, typed or pasted, and so does the table's data source.
  void editorRefusesSeparators() {
    QFETCH(QString, text);
    writeBook();
    runBook([&](SiteEntryWindow* w) {
      for (int column : {SiteBookModel::kIpDns, SiteBookModel::kPassword}) {
        QLineEdit* editor = editCell(w, 3, column);
        QVERIFY(editor);
        const QString before = editor->text();
        editor->end(false);  // the view opens the editor with its text selected
        editor->insert(text);
        QCOMPARE(editor->text(), before);
        QApplication::clipboard()->setText(text);
        editor->paste();
        QCOMPARE(editor->text(), before);
        editor->insert(QStringLiteral("!"));      // an ordinary edit still works
        QTest::keyClick(editor, Qt::Key_Return);  // the view commits it at its next turn
        QTRY_COMPARE(table(w)->model()->index(3, column).data(Qt::EditRole).toString(), before + "!");
      }
      QAbstractItemModel* m = table(w)->model();
      QVERIFY(!m->setData(m->index(3, 0), text));
      QCOMPARE(m->index(3, 0).data().toString(), QStringLiteral("Depot"));
      w->close();
    });
    const SiteBookModel saved = readBook();
    QCOMPARE(saved.cell(3, SiteBookModel::kIpDns), std::string("depot.example!"));
    QCOMPARE(saved.cell(3, SiteBookModel::kPassword), std::string("pässwörd!"));
    QCOMPARE(saved.cell(4, SiteBookModel::kName), std::string());  // nothing spilled into the next row
  }

  // Only one book at a time: asking again while it is open keeps the window.
  void openingTwiceKeepsOneWindow() {
    menu_->setSiteEntryOpened(true);
    SiteEntryWindow* first = menu_->siteEntryWindow();
    QVERIFY(first);
    menu_->setSiteEntryOpened(true);
    QCOMPARE(menu_->siteEntryWindow(), first);
    const QWidgetList tops = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(tops.begin(), tops.end(),
                           [](QWidget* w) { return qobject_cast<SiteEntryWindow*>(w) != nullptr; }),
             1);
    first->close();
    QVERIFY(!menu_->isSiteEntryOpened());
  }
};

QTEST_MAIN(SiteBookWindowTest)
#include "site_book_window_test.moc"
