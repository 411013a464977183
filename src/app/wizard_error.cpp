/*
 * Joins sentence and message into one what() text, a colon and line break between.
 */
#include "app/wizard_error.h"

namespace tessomar::app {

EWizardError::EWizardError(const QString& sentence, const std::string& message)
    : std::runtime_error(sentence.toStdString() + ":\n" + message)
{
}

}  // namespace tessomar::app
