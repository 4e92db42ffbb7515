/*
 * Builds the application-error report text and shows it in a warning box with an OK button. The
 * text-only overload wraps the description in a failure numbered 0 and forwards it to the failure
 * overload, which also passes the failure details along with the box request.
 */
#include "ApplicationError.h"

namespace qm {

QString ApplicationErrorText(const QString& locationText, const QString& description, int step,
                             const QString& filePath)
{
    QString text = description;
    text += QStringLiteral("\r\n");
    text += locationText;
    text += QStringLiteral("at line ");
    // A negative step prints as positive. Widening to 64 bits lets the most negative int be
    // negated without overflow, so step -7 prints as 7.
    text += QString::number(step < 0 ? -qint64(step) : qint64(step));
    text += QStringLiteral("\r\r");
    text += QStringLiteral("Please email screenshot of this message to ");
    text += QString::fromUtf16(kSupportAddress);
    // A null path adds nothing. An empty but non-null path still adds the "f: " line.
    if (!filePath.isNull()) {
        text += QStringLiteral("\r\nf: ");
        text += filePath;
    }
    return text;
}

void ShowApplicationError(MessageBoxes& boxes, const QString& locationText,
                          const QString& description, int step, const QString& filePath)
{
    ShowApplicationError(boxes, locationText, Failure{0, description}, step, filePath);
}

void ShowApplicationError(MessageBoxes& boxes, const QString& locationText, const Failure& failure, int step,
                          const QString& filePath)
{
    // The request points at this local report, so the report lives only until show returns.
    const FailureReport report{locationText, step, failure, filePath};
    boxes.show(BoxRequest{QString::fromUtf16(kApplicationErrorTitle),
                          ApplicationErrorText(locationText, failure.description, step, filePath),
                          BoxIcon::Warning, BoxButtons::Ok, &report});
}

} // namespace qm
