# The run-time library's source files in load order: each file uses what
# the files before it define (syntax.lsp first, written without the syntax
# it installs).
set(REVAZAZ_SOURCES syntax.lsp control.lsp places.lsp hooks.lsp tracing.lsp requests.lsp loading.lsp)
# The AutoLISP layer: the :AUTOLISP names bound to their definitions.
list(APPEND REVAZAZ_SOURCES al-base.lsp al-forms.lsp al-numbers.lsp al-lists.lsp al-symbols.lsp al-errors.lsp al-loading.lsp al-toplevel.lsp al-compile.lsp)
# The AutoLISP string, input and output, and file functions.
list(APPEND REVAZAZ_SOURCES al-strings.lsp al-io.lsp al-files.lsp)
# The AutoLISP entity, table, dictionary and selection-set functions.
list(APPEND REVAZAZ_SOURCES al-entities.lsp)
# The AutoLISP command, variable, geometry, graphics and input functions.
list(APPEND REVAZAZ_SOURCES al-commands.lsp)
# The AutoLISP unit formatting and wild-card matching.
list(APPEND REVAZAZ_SOURCES al-unitservices.lsp)
# fesk's command line.
list(APPEND REVAZAZ_SOURCES commandline.lsp)
list(TRANSFORM REVAZAZ_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
