# Warnings for the project's own targets; third-party headers come in as system includes.
function(backdrift_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
        -Wunused -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wformat-security
        -Wimplicit-fallthrough -Werror=format-security)
endfunction()
