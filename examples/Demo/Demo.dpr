program Demo;

{$APPTYPE CONSOLE}

uses
  SysUtils,
  Demo.Strings,
  Demo.Money,
  uCustomers in 'uCustomers.pas',
  uOrders in 'uOrders.pas',
  uMainForm in 'uMainForm.pas' {frmMain};

procedure BuildSummary(Customers: TCustomerList; Summary: TfrmMain);
var
  Order: TOrder;
  I: Integer;
begin
  Order := TOrder.Create(Customers[0]);
  try
    Order.AddLine('Pencil', 12, 45);
    Order.AddLine('Notebook', 3, 299);
    Order.AddLine('Desk lamp', 1, 2450);
    Summary.AddSummaryLine('Order for ' + Order.Customer.DisplayName);
    for I := 0 to Order.LineCount - 1 do
      with Order.Line(I) do
        Summary.AddSummaryLine(PadRight(Article, 12) + PadLeft(IntToStr(Quantity), 4) +
          PadLeft(FormatCents(Quantity * UnitPrice), 10));
    Summary.AddSummaryLine(PadRight('Net', 16) + PadLeft(FormatCents(Order.Net), 10));
    Summary.AddSummaryLine(PadRight('Tax', 16) + PadLeft(FormatCents(Order.Tax), 10));
    Summary.AddSummaryLine(PadRight('Total', 16) + PadLeft(FormatCents(Order.Total), 10));
  finally
    Order.Free;
  end;
end;

var
  Customers: TCustomerList;
begin
  Customers := TCustomerList.Create;
  frmMain := TfrmMain.Create(nil);
  try
    Customers.Add('Ada Brandt', 'Lindau');
    BuildSummary(Customers, frmMain);
    frmMain.ShowSummary;
  finally
    frmMain.Free;
    Customers.Free;
  end;
end.
