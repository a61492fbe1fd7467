# quorin_file_version(source): the project's version for the source file of a library that
# exports its version record (platform/com/file_version.h, QUORIN_FILE_VERSION); only that file
# is compiled with it.
function(quorin_file_version source)
    set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS
                 QUORIN_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
                 QUORIN_VERSION_MINOR=${PROJECT_VERSION_MINOR})
endfunction()
