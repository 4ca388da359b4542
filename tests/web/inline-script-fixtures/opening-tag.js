var s = "<Script src=x>";
