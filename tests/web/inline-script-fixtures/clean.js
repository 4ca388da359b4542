var s = "<\/script> and <!-- are fine";
