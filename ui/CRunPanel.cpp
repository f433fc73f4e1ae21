/*
 * Shows port, home directory, COFF file and device as four labels above a log. The Show methods
 * replace a label's text, as a link where the user still has to choose a port or home directory
 * and as plain text otherwise. RunStarting resets what is remembered of the last run, and Observe
 * then compares each snapshot with that memory, so that only what is new reaches the log or the
 * device label.
 */
#include "ui/CRunPanel.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QVBoxLayout>
#include <cstring>

#include "ui/CCoffSummary.h"

namespace {

QString PortText(int port, const std::string& device) {
  return QStringLiteral("COM%1: %2").arg(port).arg(QString::fromStdString(device));
}

// A path kept by another program (the command line, an older settings file) may be spelled with
// either separator on Windows; it is shown as the system writes it.
QString ShownPath(const std::string& path) {
  return QDir::toNativeSeparators(QFile::decodeName(path.c_str()));
}

// At least four digits, padded with zeros: 44 gives 0x002c.
QString Hex(unsigned value) {
  return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

QLabel* NewField(QWidget* parent) {
  auto* field = new QLabel(parent);
  // Naming the flags replaces the label's defaults, so the link flags must be listed too, or
  // linkActivated would not come.
  field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                 Qt::LinksAccessibleByKeyboard);
  field->setWordWrap(true);
  return field;
}

}  // namespace

CRunPanel::CRunPanel(QWidget* parent) : QWidget(parent) {
  m_pPort = NewField(this);
  m_pHome = NewField(this);
  m_pCoffFile = NewField(this);
  m_pDevice = NewField(this);
  m_pLog = new CRunLog(this);
  // The callback is tested at the click, not here, so the owner can set it after construction;
  // until then a click does nothing.
  connect(m_pPort, &QLabel::linkActivated, this, [this] {
    if (m_onChoosePort) {
      m_onChoosePort();
    }
  });
  connect(m_pHome, &QLabel::linkActivated, this, [this] {
    if (m_onSetHome) {
      m_onSetHome();
    }
  });

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Port:"), m_pPort);
  form->addRow(QStringLiteral("Home directory:"), m_pHome);
  form->addRow(QStringLiteral("COFF file:"), m_pCoffFile);
  form->addRow(QStringLiteral("Device:"), m_pDevice);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_pLog, 1);

  // The labels must exist by now: these calls write the starting texts into them.
  ShowPort(0, std::string());
  ShowHomeDirectory(std::string(), false);
  ShowCoffFile(std::string());
  ShowDevice(0, 0);
}

QLabel* CRunPanel::Field(Row row) const {
  switch (row) {
    case Row::Port:
      return m_pPort;
    case Row::Home:
      return m_pHome;
    case Row::CoffFile:
      return m_pCoffFile;
    case Row::Device:
      break;
  }
  return m_pDevice;
}

void CRunPanel::ShowPort(int port, const std::string& device) {
  if (port == 0) {
    ShowLink(*m_pPort, QStringLiteral("None chosen: Port Settings..."));
  } else {
    ShowPlain(*m_pPort, PortText(port, device));
  }
}

void CRunPanel::ShowHomeDirectory(const std::string& home, bool holdsKernel) {
  if (home.empty()) {
    ShowLink(*m_pHome, QStringLiteral("Not set: Set Home Directory..."));
    return;
  }
  QString text = ShownPath(home);
  if (!holdsKernel) {
    text += QStringLiteral("  (holds no flash kernel)");
  }
  ShowPlain(*m_pHome, text);
}

void CRunPanel::ShowCoffFile(const std::string& path) {
  if (path.empty()) {
    ShowPlain(*m_pCoffFile, QStringLiteral("None chosen yet"));
    return;
  }
  const CCoffSummary summary(path);
  const QString name = ShownPath(path);
  if (!summary.m_bLoaded) {
    ShowPlain(*m_pCoffFile,
              name + QStringLiteral("  (cannot be read: %1)")
                         .arg(QString::fromStdString(summary.m_strProblem).simplified()));
    return;
  }
  ShowPlain(*m_pCoffFile, name + QStringLiteral("  (%1 sections, %2 words)")
                                     .arg(summary.m_nSections)
                                     .arg(summary.m_nWords));
}

void CRunPanel::RunStarting(const std::string& file, int port, const std::string& device) {
  ++m_nRuns;
  // The count belongs to one run's texts. Were it kept at 5 from the last run, the first five
  // texts of this one would never be logged.
  m_nStatusesLogged = 0;
  ShowDevice(0, 0);
  ShowCoffFile(file);
  m_pLog->AddNote(QStringLiteral("Run %1, %2: %3 on %4")
                      .arg(m_nRuns)
                      .arg(QDate::currentDate().toString(Qt::ISODate))
                      .arg(ShownPath(file))
                      .arg(PortText(port, device))
                      .toStdString());
}

void CRunPanel::Observe(const BoardProgress& progress) {
  // Relies on statusTexts growing at its end during a run: with 3 logged and 5 present, entries 3
  // and 4 are added and the count becomes 5.
  for (; m_nStatusesLogged < progress.statusTexts.size(); ++m_nStatusesLogged) {
    m_pLog->AddStatus(progress.statusTexts[m_nStatusesLogged]);
  }
  // The label is rewritten only on a change, not on each tick.
  if (progress.din != m_nShownDin || progress.deviceRow != m_nShownRow) {
    ShowDevice(progress.din, progress.deviceRow);
  }
}

void CRunPanel::RunCancelled() {
  m_pLog->AddNote("Run cancelled");
}

void CRunPanel::ShowDevice(uint16_t din, uint16_t row) {
  // Remembered here, whoever calls, so that Observe compares with what the label really shows.
  m_nShownDin = din;
  m_nShownRow = row;
  if (din == 0) {
    ShowPlain(*m_pDevice, QStringLiteral("Not identified yet"));
  } else if (row == 0) {
    // A DIN without a row is still shown: 0x2c with row 0 reads "DIN 0x002c: no device row
    // (unknown device)".
    ShowPlain(*m_pDevice, QStringLiteral("DIN %1: no device row (unknown device)").arg(Hex(din)));
  } else {
    ShowPlain(*m_pDevice, QStringLiteral("DIN %1, device row %2").arg(Hex(din)).arg(Hex(row)));
  }
}

void CRunPanel::ShowLink(QLabel& field, const QString& text) {
  // The format is set on each call because the same label changes between link and plain text. The
  // "#" leads nowhere; it only makes the text a link that can be activated.
  field.setTextFormat(Qt::RichText);
  field.setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
}

void CRunPanel::ShowPlain(QLabel& field, const QString& text) {
  // Without this a label guesses the format from its text, and a path or problem text that looks
  // like markup could be rendered instead of shown.
  field.setTextFormat(Qt::PlainText);
  field.setText(text);
}
