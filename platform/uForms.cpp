/*
 * Sorts uncaught errors by rethrowing them: aborts vanish, others go to the installed handler or,
 * without one, to standard error.
 */
#include "uForms.h"

#include "uDialogs.h"
#include "uSysUtils.h"

#include <QCoreApplication>

#include <cstdio>

namespace vcl {

QObject* TApplication::Owner() const
{
    // Null while no Qt application object exists.
    return QCoreApplication::instance();
}

void TApplication::HandleException(std::exception_ptr error)
{
    try {
        // `error` must not be null: rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const platform::EAbort&) {
        return;
    } catch (...) {
        if (FOnException) {
            FOnException(std::current_exception());
            return;
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "error: unknown exception\n");
    }
}

TApplication& Application()
{
    // Built on the first call, so static initialisers elsewhere can use it.
    static TApplication application;
    return application;
}

} // namespace vcl
