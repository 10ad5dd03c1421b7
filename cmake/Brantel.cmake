# Shared settings for the project's own targets.

function(brantel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${BRANTEL_WERROR}>:-Werror>)
  # GCC 12 reports std::string copies it inlined at -O2 as out of bounds (a known false positive of
  # that release); the warning stays on, it only stops failing the build there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=array-bounds -Wno-error=stringop-overflow)
  endif()
  # Under the sanitizers' instrumentation GCC loses track of the std::function that std::regex
  # builds in its own header and calls it maybe uninitialized; the warning stays on there too.
  if(BRANTEL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
  endif()
endfunction()

# Header sets a target may precompile. Parsing these again in every source file is most of what a
# compile spends before code generation; each set names only headers a target using it can reach.
set(BRANTEL_PCH_std
  <algorithm> <atomic> <cstdio> <cstring> <functional> <map> <memory> <mutex> <string> <string_view>
  <utility> <vector>)
set(BRANTEL_PCH_qtcore
  ${BRANTEL_PCH_std} <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer>
  <QVariant>)
set(BRANTEL_PCH_qtwidgets
  ${BRANTEL_PCH_qtcore} <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox> <QFormLayout> <QFrame>
  <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QListWidget> <QPlainTextEdit> <QPushButton>
  <QSplitter> <QTextEdit> <QTreeWidget> <QVBoxLayout> <QWidget>)
set(BRANTEL_PCH_libgit2 <git2.h>)
set(BRANTEL_PCH_gtest <gmock/gmock.h> <gtest/gtest.h>)

# brantel_precompile(<target> <set>...): precompiles the named header sets for the target.
function(brantel_precompile target)
  set(headers "")
  foreach(set IN LISTS ARGN)
    if(NOT DEFINED BRANTEL_PCH_${set})
      message(FATAL_ERROR "${target}: no header set '${set}' to precompile")
    endif()
    list(APPEND headers ${BRANTEL_PCH_${set}})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  if(headers AND BRANTEL_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

# brantel_library(<name> SOURCES ... [QT] [PCH <set>...])
# A static library of one source folder; QT switches on moc for it. Its sources compile in unity
# batches: parsing the Qt and libgit2 headers is most of a source's compile time, and a batch
# parses them once (loading a precompiled header of them costs nearly as much, in system time).
# So no two sources of a library may hold a same-named function or type in an anonymous
# namespace. Without unity batches, PCH precompiles the header sets above instead.
function(brantel_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;PCH" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  brantel_warnings(${name})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  if(BRANTEL_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BRANTEL_UNITY_BATCH_SIZE})
  elseif(ARG_PCH)
    brantel_precompile(${name} ${ARG_PCH})
  endif()
endfunction()

# brantel_race_checker_support(<target>): what an executable of the race checker's build needs
# (cmake/tsan/CloneAsFork.c says why).
function(brantel_race_checker_support target)
  if(BRANTEL_SANITIZE_THREAD)
    set(source ${PROJECT_SOURCE_DIR}/cmake/tsan/CloneAsFork.c)
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()
