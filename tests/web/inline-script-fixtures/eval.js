var f = eval("1");
