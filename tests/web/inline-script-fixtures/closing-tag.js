var s = "</SCRIPT>";
