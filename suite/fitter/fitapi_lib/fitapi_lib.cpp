// The fitter-API library that the module loads by name at run time.
