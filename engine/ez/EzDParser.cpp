// The .d front end.

#include "EzParser.h"
#include "EzParserSupport.h"

namespace Vantorel {

namespace {

std::vector<EzGlobalInitialiser>& initialisers()
{
    static std::vector<EzGlobalInitialiser> list;
    return list;
}

} // namespace

const std::vector<EzGlobalInitialiser>& globalInitialisers()
{
    return initialisers();
}

void beginDModuleParse()
{
    resetDiagnostics();
    initialisers().clear();
    labelCounter = 0;
}

bool parseDModule(const char* moduleName)
{
    (void)moduleName;
    const bool ok = reportError("The .d front end is not available yet", syntaxErrorCode);
    flushObjectFile();
    closeCodeGenerator();
    return ok;
}

} // namespace Vantorel
