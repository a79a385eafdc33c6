// The retiming-engine library that the module loads by name at run time.
