// The handlers of the script statements, by area; the statement table
// (qxhost/script/StatementTable.cpp) names them.
#pragma once

#include "qxhost/ExitStatus.h"
#include "qxhost/script/Statement.h"

namespace qxhost {

// The handlers take the host by reference, so this forward declaration is enough here and the
// header stays light to include; a source file that calls the host's members needs the full class.
class Host;

// Gives each handler below one and the same signature, so that pointers to them have a single type
// and can stand side by side in a table. A change to the parameters or the result is made here
// once, but every definition must follow it, or the declared function stays undefined at link
// time. The macro is undefined again at the end, so the short name doesn't reach the files that
// include this header.
#define QX_STATEMENT(name) ExitStatus name(Host& host, const Statement& statement)

// Host and scene (SceneStatements.cpp).
QX_STATEMENT(RunBuild);
QX_STATEMENT(RunWithout);
QX_STATEMENT(RunWith);
QX_STATEMENT(RunFlags);
QX_STATEMENT(RunDynamic);
QX_STATEMENT(RunTime);
QX_STATEMENT(RunFrame);
QX_STATEMENT(RunFps);
QX_STATEMENT(RunRange);
QX_STATEMENT(RunAddItem);
QX_STATEMENT(RunBone);
QX_STATEMENT(RunParent);
QX_STATEMENT(RunTarget);
QX_STATEMENT(RunVectorKeys);
QX_STATEMENT(RunKey);
QX_STATEMENT(RunPivot);
QX_STATEMENT(RunPivotRotation);
QX_STATEMENT(RunLock);
QX_STATEMENT(RunActive);
QX_STATEMENT(RunPlugin);
QX_STATEMENT(RunController);
QX_STATEMENT(RunAnswer);
QX_STATEMENT(RunMotion);
QX_STATEMENT(RunView);
QX_STATEMENT(RunDelete);
QX_STATEMENT(RunSelect);
QX_STATEMENT(RunSelectMatch);
QX_STATEMENT(RunLoad);
QX_STATEMENT(RunSave);

// Module (ModuleStatements.cpp).
QX_STATEMENT(RunRun);
QX_STATEMENT(RunTool);
QX_STATEMENT(RunDown);
QX_STATEMENT(RunAdjust);
QX_STATEMENT(RunHandle);
QX_STATEMENT(RunCount);
QX_STATEMENT(RunDraw);
QX_STATEMENT(RunPicture);
QX_STATEMENT(RunEvent);
QX_STATEMENT(RunDrop);
QX_STATEMENT(RunUnload);
QX_STATEMENT(RunReload);
QX_STATEMENT(RunPrintServers);
QX_STATEMENT(RunTraceLookups);
QX_STATEMENT(RunPanelAction);

// Output and checks (CheckStatements.cpp).
QX_STATEMENT(RunPrintWorld);
QX_STATEMENT(RunPrintRotation);
QX_STATEMENT(RunPrintPivot);
QX_STATEMENT(RunPrintSelection);
QX_STATEMENT(RunPrintItems);
QX_STATEMENT(RunPrintKeys);
QX_STATEMENT(RunExpectKey);
QX_STATEMENT(RunExpectNoKey);
QX_STATEMENT(RunExpectValue);
QX_STATEMENT(RunExpectWorld);
QX_STATEMENT(RunExpectRotation);
QX_STATEMENT(RunExpectSelection);
QX_STATEMENT(RunExpectLog);

#undef QX_STATEMENT

}  // namespace qxhost
