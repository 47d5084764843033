#include "support/error_report.h"

#include <QCoreApplication>
#include <utility>

#include "support/message_boxes.h"

namespace pelomar {

StepFailure::StepFailure(const QString& description)
    : std::runtime_error(description.toStdString()) {}

QString StepFailure::description() const {
    return QString::fromStdString(what());
}

void failIf(bool failed, const QString& description) {
    if (failed) throw StepFailure(description);
}

QString supportAddress() {
    return QStringLiteral(PELOMAR_ISSUE_TRACKER);
}

QString reportSource(const char* routine, const char* product) {
    return QStringLiteral("in ") + QString::fromLatin1(product) + QStringLiteral("2021/08/31.") +
           QString::fromLatin1(routine) + QLatin1Char(' ');
}

QString composeErrorMessage(const QString& description, const QString& sourceText, int step) {
    // The line break after the description is CR LF, the one before the request is two bare
    // CRs: the message box shows each CR as a new line.
    // The routine's name stays as it is, whatever the language: support looks it up.
    return description + QStringLiteral("\r\n") + sourceText +
           QCoreApplication::translate("ErrorReport", "at line %1").arg(step) +
           QStringLiteral("\r\r") +
           QCoreApplication::translate("ErrorReport",
                                       "Please email screenshot of this message to %1")
               .arg(supportAddress());
}

void reportApplicationError(MessageBoxes& boxes, const QString& sourceText, int step,
                            const QString& description) {
    boxes.inform(QCoreApplication::translate("ErrorReport", "Application Error"),
                 composeErrorMessage(description, sourceText, step), MessageBoxes::Icon::Warning);
}

StepRunner::StepRunner(MessageBoxes& boxes, QString sourceText)
    : m_boxes(boxes), m_sourceText(std::move(sourceText)) {}

bool StepRunner::step(int number, const std::function<void()>& action) {
    m_step = number;
    try {
        action();
        return true;
    } catch (const StepFailure& failure) {
        report(failure.description());
    } catch (const std::exception& failure) {
        report(QString::fromUtf8(failure.what()));
    } catch (...) {
        report(QCoreApplication::translate("ErrorReport", "Unknown error"));
    }
    return false;
}

bool StepRunner::test(int number, const std::function<bool()>& condition) {
    // A test that could not be decided lets the branch it guards run.
    bool result = true;
    step(number, [&] { result = condition(); });
    return result;
}

void StepRunner::report(const QString& description) {
    reportApplicationError(m_boxes, m_sourceText, m_step, description);
}

}  // namespace pelomar
