var f = new Function("return 1");
