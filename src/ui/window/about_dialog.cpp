/*
 * Builds the About dialog and supplies the facts it shows. `runtime_details` collects version,
 * revision, system, Qt and paths in one record, which the constructor turns into table rows and
 * `system_information` turns into plain text for the clipboard. Copying collects the record again
 * instead of reading the labels. The paths are resolved to their real location where possible, so
 * the table, the copied text and the opened folder agree.
 */
#include "ui/window/about_dialog.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/build_info.hpp"
#include "platform/paths.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

#ifndef Q_OS_WIN
#include <sys/utsname.h>
#endif

namespace corvane::ui::window {
namespace {

// The context must match the one given to QT_TRANSLATE_NOOP in the row table, or those names would
// not find their translations.
QString tx(const char* text) { return QCoreApplication::translate("AboutDialog", text); }

QString operating_system() {
#ifdef Q_OS_WIN
  return QStringLiteral("Windows ") + QSysInfo::productVersion();
#else
  struct utsname name {};
  // If uname fails, Qt's own kernel type and version are used, so the row still has a value.
  if (uname(&name) != 0) return QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
  return QString::fromLocal8Bit(name.sysname) + QLatin1Char(' ') + QString::fromLocal8Bit(name.release);
#endif
}

// Resolves links and relative parts. canonical needs an existing path; the error_code overload
// reports a failure without throwing, and the path is then returned as it was given.
QString resolved(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  return QString::fromStdString((error ? path : real).string());
}

QString program_file() {
  const QString path = QCoreApplication::applicationFilePath();
  const QString real = QFileInfo(path).canonicalFilePath();
  // canonicalFilePath is empty when the file no longer exists, for example after the program was
  // moved while running; the path Qt reported is kept then.
  return real.isEmpty() ? path : real;
}

}  // namespace

RuntimeDetails runtime_details() {
  return {
      .version = QString::fromStdString(paths::version()),
      .revision = QString::fromStdString(build_info::revision()),
      .operating_system = operating_system(),
      .qt = QString::fromLatin1(qVersion()),
      .program = program_file(),
      .data = resolved(paths::data_dir()),
  };
}

// One fact per line, joined with line feeds and without one at the end. The labels do not go
// through `tx`, so the copied text has the same English labels whatever the interface language.
QString system_information(const RuntimeDetails& details) {
  return QStringList{
      QStringLiteral("CORVANE ") + details.version,
      QStringLiteral("Source revision: ") + details.revision,
      QStringLiteral("OS: ") + details.operating_system,
      QStringLiteral("Qt: ") + details.qt,
      QStringLiteral("Program: ") + details.program,
      QStringLiteral("Data: ") + details.data,
  }
      .join(QLatin1Char('\n'));
}

AboutDialog::AboutDialog(QWidget* parent) : kit::FittedDialog(parent) {
  const RuntimeDetails details = runtime_details();
  setWindowTitle(tx("About CORVANE"));
  setMinimumSize(MIN_WIDTH, MIN_HEIGHT);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(theme::SPACE_XL, theme::SPACE_LG, theme::SPACE_XL, theme::SPACE_LG);
  layout->setSpacing(theme::SPACE_LG);

  auto* header = new kit::PageHeader(QStringLiteral("CORVANE"),
                                     tx("The catalogue of your astrophotography captures: what you took, where it "
                                        "lies and what is still missing."),
                                     this, tx("Application information"));
  // The text is translated with its placeholder still in it, and the version is put in afterwards,
  // so a translation may place it freely.
  header->add_title_widget(
      new kit::StatusChip(fill(tx("Version {version}"), {{QStringLiteral("version"), details.version}}),
                          QStringLiteral("accent")));
  layout->addWidget(header);

  auto* privacy = new kit::Card(QStringLiteral("true"), this, theme::SPACE_LG);
  privacy->add(kit::label(tx("Your archive stays on this computer"), QStringLiteral("lead")));
  privacy->add(kit::label(tx("The CORVANE catalogue, settings and generated working files are stored locally. "
                             "CORVANE requires no account and sends no telemetry. Your astrophotography files "
                             "remain yours and are changed only by actions you explicitly start."),
                          QStringLiteral("muted")));
  layout->addWidget(privacy);

  layout->addWidget(new kit::SectionHeader(tx("Installation"), this));

  auto* installation = new kit::Card(QStringLiteral("quiet"), this, theme::SPACE_LG);
  auto* form_host = new QWidget;
  auto* form = new kit::FormLayout(form_host);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(theme::SPACE_SM);
  // Each row holds a name, a value and whether the value may wrap; only the two paths may, as they
  // can be long. The names are merely marked for translation here and are translated in the loop.
  // The order also fixes the indexes `fact` takes: 0 is the installed version and 5 the data
  // folder.
  const std::vector<std::tuple<const char*, QString, bool>> rows = {
      {QT_TRANSLATE_NOOP("AboutDialog", "Installed version"), details.version, false},
      {QT_TRANSLATE_NOOP("AboutDialog", "Source revision"), details.revision, false},
      {QT_TRANSLATE_NOOP("AboutDialog", "Operating system"), details.operating_system, false},
      {QT_TRANSLATE_NOOP("AboutDialog", "Qt runtime"), details.qt, false},
      {QT_TRANSLATE_NOOP("AboutDialog", "Program file"), details.program, true},
      {QT_TRANSLATE_NOOP("AboutDialog", "Data folder"), details.data, true},
  };
  for (const auto& [name, text, wraps] : rows) {
    auto* value = new QLabel(text);
    // Plain text keeps a path or version containing markup characters from being read as rich
    // text.
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(wraps);
    facts_.push_back(value);
    form->addRow(tx(name), value);
  }
  installation->add(form_host);
  layout->addWidget(installation);
  // The stretch takes up spare height, so the cards stay at the top and the buttons at the bottom.
  layout->addStretch(1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  close_ = buttons->button(QDialogButtonBox::Close);
  // Buttons with ActionRole emit neither accepted nor rejected, so these two leave the dialog
  // open. Close has the reject role and ends it through the connection below.
  open_data_ = buttons->addButton(tx("Open data folder"), QDialogButtonBox::ActionRole);
  copy_ = buttons->addButton(tx("Copy system information"), QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(open_data_, &QPushButton::clicked, this, &AboutDialog::open_data_folder);
  connect(copy_, &QPushButton::clicked, this, &AboutDialog::copy_system_information);
  layout->addWidget(buttons);
}

QLabel* AboutDialog::fact(int row) const { return facts_.at(static_cast<size_t>(row)); }

void AboutDialog::copy_system_information() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  clipboard->setText(system_information(runtime_details()));
}

void AboutDialog::open_data_folder() {
  // fromLocalFile builds a proper file URL from the path, including characters such as spaces or
  // `#` that a URL would otherwise treat specially.
  QDesktopServices::openUrl(QUrl::fromLocalFile(resolved(paths::data_dir())));
}

}  // namespace corvane::ui::window
