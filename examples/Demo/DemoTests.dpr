program DemoTests;

{ Checks the order arithmetic; exits with 1 when a check fails. }

{$APPTYPE CONSOLE}

uses
  SysUtils,
  Demo.Money,
  uCustomers in 'uCustomers.pas',
  uOrders in 'uOrders.pas';

var
  Failures: Integer = 0;

procedure Check(Condition: Boolean; const What: string);
begin
  if Condition then
    Writeln('ok    ', What)
  else
  begin
    Writeln('FAIL  ', What);
    Inc(Failures);
  end;
end;

var
  Customers: TCustomerList;
  Order: TOrder;
begin
  Customers := TCustomerList.Create;
  try
    Order := TOrder.Create(Customers.Add('Ada Brandt', 'Lindau'));
    try
      Order.AddLine('Pencil', 12, 45);
      Check(Order.Net = 540, 'net of one line');
      Check(Order.Tax = 103, 'tax rounds half up');
      Check(FormatCents(-5) = '-0.05', 'negative cents');
    finally
      Order.Free;
    end;
  finally
    Customers.Free;
  end;
  if Failures > 0 then
    Halt(1);
end.
