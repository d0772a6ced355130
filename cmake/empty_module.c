/* The source of a module that is built empty (a ggml CPU variant the program does not ship). */
typedef int morvane_empty_module;
