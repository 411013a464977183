#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace tessomar::app {

// A failure told the wizard's way: an Italian sentence saying what failed and where, then
// the engine's or the server's own message as it stands.
class EWizardError : public std::runtime_error {
public:
    EWizardError(const QString& sentence, const std::string& message);
};

// Runs `action`; a failure it raises is raised again as EWizardError with `sentence` first.
// One already explained goes on as it is.
template <class Fn>
decltype(auto) Explained(const QString& sentence, Fn&& action)
{
    try {
        return action();
    } catch (const EWizardError&) {
        throw;
    } catch (const std::exception& e) {
        throw EWizardError(sentence, e.what());
    }
}

}  // namespace tessomar::app
