// Imported first by the page's entry: the moment its script starts to run, before the libraries
// it imports, for the start-up benchmark's timeline.
performance.mark("page:script-start");
